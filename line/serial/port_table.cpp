/*
 * Reads and writes single ring bytes in DOS memory; callers keep the index in range and advance
 * it.
 */
#include "line/serial/port_table.h"

#include "platform/machine/machine.h"

namespace mv {

uint8_t Ring::at(const vpc::Machine& m, uint16_t index) const {
  return m.read8(vpc::FarPtr{segment, index});
}

void Ring::store(vpc::Machine& m, uint16_t index, uint8_t byte) const {
  m.write8(vpc::FarPtr{segment, index}, byte);
}

}  // namespace mv
