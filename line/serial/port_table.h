#pragma once
// The driver's table of ports (index = port number - 1) and the rings that live in DOS memory.
#include <array>
#include <cstdint>

#include "line/serial/serial_constants.h"
#include "platform/machine/far_ptr.h"

namespace vpc {
class Machine;
}

namespace mv {

// A byte ring in a DOS memory block. The write index is where the next byte goes, the read index
// where the next one comes from; equal indexes mean empty, so a ring holds at most size - 1 bytes.
struct Ring {
  uint16_t segment = 0;
  uint16_t size = 0;  // bytes; 0 = not allocated
  uint16_t read = 0;
  uint16_t write = 0;

  uint16_t count() const {
    if (write == read) return 0;
    return write > read ? uint16_t(write - read) : uint16_t(write + size - read);
  }
  bool empty() const { return read == write; }
  bool full() const { return size != 0 && next(write) == read; }
  uint16_t next(uint16_t index) const { return uint16_t(index + 1 == size ? 0 : index + 1); }

  uint8_t at(const vpc::Machine& m, uint16_t index) const;
  void store(vpc::Machine& m, uint16_t index, uint8_t byte) const;
};

struct PortEntry {
  uint16_t base = 0;    // I/O address of the UART; 0 = not set up
  uint8_t vector = 0;   // vector hooked for the port; 0 = not hooked
  uint8_t irq = 0;
  vpc::FarPtr previous;  // the vector's handler before the driver hooked it
  Ring receive;
  Ring transmit;

  bool setUp() const { return base != 0; }
};

using PortTable = std::array<PortEntry, kPortCount>;

}  // namespace mv
