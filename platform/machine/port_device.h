#pragma once
// A device on the I/O port bus. It claims a range of ports on the machine.
#include <cstdint>

namespace vpc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
};

// What the bus calls for one port: plain functions with their device. A device that gives each
// of its registers its own pair is reached without a virtual call or a switch on the port.
struct PortHandlers {
  uint8_t (*in)(void* device, uint16_t port) = nullptr;
  void (*out)(void* device, uint16_t port, uint8_t value) = nullptr;
  void* device = nullptr;
};

}  // namespace vpc
