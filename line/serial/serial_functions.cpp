// The byte functions of the serial service: send, receive, status, peek, flush, buffer status.
#include <algorithm>

#include "line/serial/serial_driver.h"
#include "line/serial/uart_access.h"
#include "line/serial/uart_registers.h"
#include "platform/machine/machine.h"

namespace mv {

using vpc::Regs;

bool SerialDriver::sendOne(PortEntry& e, uint8_t byte, uint8_t& lsr) {
  lsr = in(e.base, kUartLineStatus);
  // Writing straight to the UART is allowed only with an empty ring; otherwise this byte would
  // overtake those queued before it.
  if (e.transmit.empty() && (lsr & kLsrThre)) {
    out(e.base, kUartData, byte);
    return true;
  }
  while (e.transmit.full()) {
    // A line whose carrier is gone may never drain again; waiting for it would hang the
    // program, so the byte is given up and the reply says so.
    if (!(in(e.base, kUartModemStatus) & kMsrDcd)) return false;
    m_.sti();  // the transmitter-empty interrupt frees a place
    // Interrupts go off again before the ring is retested, so the handler cannot move the read
    // index between the test and the store.
    m_.cli();
  }
  e.transmit.store(m_, e.transmit.write, byte);
  e.transmit.write = e.transmit.next(e.transmit.write);
  return true;
}

// Bytes written straight to an empty transmitter make it ask for the next one with a
// transmitter-empty interrupt, which would find the ring empty and do nothing. While interrupts
// are still off, reading the identification register takes that request back before it is
// delivered (the read acknowledges the condition only when it is the one reported): a short
// send then costs no interrupt. With bytes left in the ring the interrupt is needed to move them,
// and any other condition stays pending for the handler.
void SerialDriver::settleTransmitter(PortEntry& e) {
  if (e.transmit.empty()) in(e.base, kUartInterruptId);
}

void SerialDriver::fnSendByte(Regs& r, int index) {
  PortEntry& e = ports_[index];
  if (!e.setUp()) return;
  m_.cli();
  uint8_t lsr = 0;
  bool sent = sendOne(e, r.al(), lsr);
  if (sent) settleTransmitter(e);
  // Returning from the interrupt puts the caller's interrupt flag back.
  lsr = uint8_t(lsr & ~kLsrTopBit);
  r.setAh(sent ? lsr : uint8_t(lsr | kLsrTopBit));
}

void SerialDriver::fnSendBytes(Regs& r, int index) {
  PortEntry& e = ports_[index];
  if (!e.setUp()) return;
  const uint8_t bytes[kMostBytesInRegisters] = {r.bl(), r.bh(), r.cl(), r.ch()};
  const int count = std::min<int>(r.al(), kMostBytesInRegisters);
  m_.cli();
  uint8_t lsr = count == 0 ? in(e.base, kUartLineStatus) : 0;
  bool sent = true;
  for (int i = 0; i < count; ++i)
    if (!sendOne(e, bytes[i], lsr)) sent = false;
  if (count > 0) settleTransmitter(e);
  lsr = uint8_t(lsr & ~kLsrTopBit);
  r.setAh(sent ? lsr : uint8_t(lsr | kLsrTopBit));
}

void SerialDriver::fnReceiveByte(Regs& r, int index) {
  PortEntry& e = ports_[index];
  if (!e.setUp()) return;
  bool got = false;
  {
    // The handler also moves the read index when a full ring drops its oldest byte, so taking one
    // must not be interrupted.
    vpc::InterruptsOff off(m_);
    if (!e.receive.empty()) {
      r.setAl(e.receive.at(m_, e.receive.read));
      e.receive.read = e.receive.next(e.receive.read);
      got = true;
    }
  }
  uint8_t lsr = uint8_t(in(e.base, kUartLineStatus) & ~kLsrTopBit);
  if (got) {
    error_ = kSerialNoError;
    r.setAh(lsr);
  } else {
    error_ = kSerialNothingReceived;
    r.setAh(uint8_t(lsr | kLsrTopBit));
  }
}

void SerialDriver::fnPortStatus(Regs& r, int index) {
  const PortEntry& e = ports_[index];
  // Set before the set-up test, so even a port not set up shows that the driver is there.
  r.cx = kPresenceSignature;
  if (!e.setUp()) {
    r.ax = 0;
    return;
  }
  r.setAh(uint8_t(in(e.base, kUartLineStatus) & ~kLsrTopBit));
  r.setAl(in(e.base, kUartModemStatus));
}

void SerialDriver::fnModemStatus(Regs& r, int index) {
  const PortEntry& e = ports_[index];
  r.ax = e.setUp() ? in(e.base, kUartModemStatus) : 0;
}

void SerialDriver::fnNoOperation(Regs&, int) {}

void SerialDriver::fnPeek(Regs& r, int index) {
  PortEntry& e = ports_[index];
  if (!e.setUp()) return;
  vpc::InterruptsOff off(m_);
  // BX counts from the oldest byte: with 3 waiting, 0 to 2 are valid.
  if (e.receive.count() <= r.bx) {
    error_ = kSerialNothingReceived;
    r.setAh(uint8_t(r.ah() | kLsrTopBit));
    return;
  }
  // Wraps past the ring's end: read index 4090 plus BX 10 in a 4096-byte ring gives index 4.
  uint32_t at = (uint32_t(e.receive.read) + r.bx) % e.receive.size;
  r.setAl(e.receive.at(m_, uint16_t(at)));
  error_ = kSerialNoError;
}

void SerialDriver::fnFlushInput(Regs&, int index) {
  PortEntry& e = ports_[index];
  if (!e.setUp()) return;
  vpc::InterruptsOff off(m_);
  e.receive.read = e.receive.write = 0;
}

void SerialDriver::fnBufferStatus(Regs& r, int index) {
  const PortEntry& e = ports_[index];
  // Reading the error here does not clear it.
  r.ax = uint8_t(error_);
  r.bx = e.transmit.count();
  r.cx = e.receive.count();
  r.dx = e.transmit.size;
  r.si = e.receive.size;
}

}  // namespace mv
