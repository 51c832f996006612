// The common interrupt handler behind the sixteen per-port entries.
#include "line/serial/serial_driver.h"
#include "line/serial/uart_access.h"
#include "line/serial/uart_registers.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"

namespace mv {

using vpc::Regs;

void SerialDriver::interrupt(int index, Regs& r) {
  PortEntry& entered = ports_[index];
  if (entered.vector == 0) return;  // not ours any more
  uint8_t irq = entered.irq;
  uint8_t iir = in(entered.base, kUartInterruptId);
  int port = index;
  if (iir & kIirNoInterrupt) {
    port = findPending(irq, iir);
    if (port < 0) {
      // Not one of our ports: whoever had the vector before may own the request.
      endOfInterrupt(irq);
      m_.callRoutine(entered.previous, r);
      return;
    }
  }
  // Ports sharing the line are looked at again after each one is served: on an edge-triggered
  // controller a request still standing when we acknowledge would never interrupt again.
  bool shared = (portsOnIrq_[irq & 15] & ~(1u << index)) != 0;
  do {
    servicePort(ports_[port], iir);
    port = shared ? findPending(irq, iir) : -1;
  } while (port >= 0);
  endOfInterrupt(irq);
}

// The set-up port on `irq` with an interrupt pending, highest index first; its identification
// byte comes back in `iir` (reading it may have cleared a transmitter-empty condition).
int SerialDriver::findPending(uint8_t irq, uint8_t& iir) {
  for (int i = kPortCount - 1; i >= 0; --i) {
    const PortEntry& e = ports_[i];
    if (e.vector == 0 || e.irq != irq) continue;
    uint8_t id = in(e.base, kUartInterruptId);
    if (!(id & kIirNoInterrupt)) {
      iir = id;
      return i;
    }
  }
  return -1;
}

void SerialDriver::servicePort(PortEntry& e, uint8_t iir) {
  while (!(iir & kIirNoInterrupt)) {
    switch (iir & kIirIdMask) {
      case kIirReceivedData: {
        Ring& rx = e.receive;
        rx.store(m_, rx.write, in(e.base, kUartData));
        rx.write = rx.next(rx.write);
        if (rx.write == rx.read) rx.read = rx.next(rx.read);  // full: the oldest byte goes
        break;
      }
      case kIirTransmitterEmpty: {
        Ring& tx = e.transmit;
        if (!tx.empty()) {
          out(e.base, kUartData, tx.at(m_, tx.read));
          tx.read = tx.next(tx.read);
        }
        break;
      }
      case kIirModemStatus:
        in(e.base, kUartModemStatus);
        in(e.base, kUartLineStatus);
        break;
      case kIirLineStatus:
        in(e.base, kUartLineStatus);
        in(e.base, kUartModemStatus);
        break;
    }
    iir = in(e.base, kUartInterruptId);
  }
}

void SerialDriver::endOfInterrupt(uint8_t irq) {
  if (irq >= 8) m_.out8(vpc::kSlaveCommand, vpc::kOcw2NonSpecificEoi);
  m_.out8(vpc::kMasterCommand, vpc::kOcw2NonSpecificEoi);
}

}  // namespace mv
