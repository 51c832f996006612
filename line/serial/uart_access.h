#pragma once
// The driver's UART register accesses, for the driver's own files.
#include "line/serial/serial_driver.h"
#include "platform/machine/machine.h"

namespace mv {

[[gnu::always_inline]] inline uint8_t SerialDriver::in(uint16_t base, uint16_t reg) {
  return m_.in8(uint16_t(base + reg));
}

[[gnu::always_inline]] inline void SerialDriver::out(uint16_t base, uint16_t reg, uint8_t value) {
  m_.out8(uint16_t(base + reg), value);
}

}  // namespace mv
