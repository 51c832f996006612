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

}  // namespace vpc
