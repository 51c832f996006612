/*
 * Loads the registers for each interrupt 14h request and picks the answer out of what comes back.
 * Most requests share one helper that returns the whole register set; the multi-byte send fills
 * its own, because its data travels in BX and CX. The status queries and the flush check the index
 * first, so one outside 0-15 gives zeros or does nothing without reaching the driver.
 */
#include "line/terminal/service_calls.h"

#include <algorithm>

#include "line/serial/serial_constants.h"
#include "platform/machine/machine.h"

namespace mv {

namespace {
constexpr uint8_t kReplyFailed = 0x80;

vpc::Regs call(vpc::Machine& m, uint8_t function, int index, uint8_t al = 0) {
  vpc::Regs r;
  r.setAh(function);
  r.setAl(al);
  r.dx = uint16_t(index);
  m.int86(kSerialServiceVector, r);
  return r;
}
}  // namespace

int portIndexFromVariable(uint16_t port) {
  // Only the low byte counts: 0103h gives 2, and 0100h gives 0, the same as port 1.
  uint8_t low = uint8_t(port);
  return low == 0 ? 0 : low - 1;
}

BufferStatus QueryBufferStatus(vpc::Machine& m, int index) {
  if (!validPortIndex(index)) return BufferStatus{};
  vpc::Regs r = call(m, kFnBufferStatus, index);
  return BufferStatus{r.al(), r.bx, r.cx, r.dx, r.si};
}

uint16_t DriverReceiveCount(vpc::Machine& m, int index) {
  if (!validPortIndex(index)) return 0;
  return call(m, kFnBufferStatus, index).cx;
}

bool DriverSendByte(vpc::Machine& m, int index, uint8_t byte) {
  vpc::Regs r = call(m, kFnSendByte, index, byte);
  return !(r.ah() & kReplyFailed);
}

bool DriverSendBytes(vpc::Machine& m, int index, std::span<const uint8_t> bytes) {
  vpc::Regs r;
  r.setAh(kFnSendBytes);
  // Clamped before narrowing, since a size of 256 would otherwise become 0; the copy below uses
  // this same count.
  r.setAl(uint8_t(std::min(bytes.size(), size_t(kMostBytesInRegisters))));
  uint8_t in[kMostBytesInRegisters] = {};
  std::copy_n(bytes.begin(), r.al(), in);
  // The earlier byte goes in the low half: 41h 42h 43h give BX 4241h, CX 0043h.
  r.bx = uint16_t(in[0] | in[1] << 8);
  r.cx = uint16_t(in[2] | in[3] << 8);
  r.dx = uint16_t(index);
  m.int86(kSerialServiceVector, r);
  return !(r.ah() & kReplyFailed);
}

uint8_t DriverReceiveByte(vpc::Machine& m, int index) { return call(m, kFnReceiveByte, index).al(); }

uint16_t DriverPortStatus(vpc::Machine& m, int index) {
  if (!validPortIndex(index)) return 0;
  return call(m, kFnPortStatus, index).ax;
}

uint8_t DriverModemStatus(vpc::Machine& m, int index) {
  if (!validPortIndex(index)) return 0;
  return call(m, kFnModemStatus, index).al();
}

void DriverFlushInput(vpc::Machine& m, int index) {
  if (validPortIndex(index)) call(m, kFnFlushInput, index);
}

}  // namespace mv
