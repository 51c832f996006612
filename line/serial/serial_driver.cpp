#include "line/serial/serial_driver.h"

#include <string>

#include "line/serial/uart_access.h"
#include "line/serial/uart_registers.h"
#include "platform/machine/machine.h"

namespace mv {

using vpc::FarPtr;
using vpc::Regs;

const SerialDriver::FunctionEntry SerialDriver::kFunctions[] = {
    {kFnInitialise, &SerialDriver::fnInitialise, false},
    {kFnSendByte, &SerialDriver::fnSendByte, false},
    {kFnReceiveByte, &SerialDriver::fnReceiveByte, false},
    {kFnPortStatus, &SerialDriver::fnPortStatus, false},
    {kFnExtendedInitialise, &SerialDriver::fnExtendedInitialise, false},
    {kFnNoOperation, &SerialDriver::fnNoOperation, false},
    {kFnRemoveDriver, &SerialDriver::fnRemoveDriver, true},
    {kFnSetUpFromBlock, &SerialDriver::fnSetUpFromBlock, false},
    {kFnQueryPort, &SerialDriver::fnQueryPort, false},
    {kFnSetUpExplicit, &SerialDriver::fnSetUpExplicit, false},
    {kFnPeek, &SerialDriver::fnPeek, false},
    {kFnFlushInput, &SerialDriver::fnFlushInput, false},
    {kFnBufferStatus, &SerialDriver::fnBufferStatus, true},
    {kFnSendBytes, &SerialDriver::fnSendBytes, false},
    {kFnModemStatus, &SerialDriver::fnModemStatus, false},
};

SerialDriver::SerialDriver(vpc::Machine& machine) : m_(machine) {
  for (const FunctionEntry& f : kFunctions) byFunction_[f.ah] = &f;
  serviceEntry_ = m_.registerMember<SerialDriver, &SerialDriver::service>("serial service", *this,
                                                                           vpc::kProgramCodeSegment);
  for (int i = 0; i < kPortCount; ++i) {
    portCalls_[i] = PortCall{this, i};
    portEntries_[i] = m_.registerRoutine(
        "serial port " + std::to_string(i + 1),
        [](void* c, Regs& r) {
          auto* call = static_cast<PortCall*>(c);
          call->driver->interrupt(call->index, r);
        },
        &portCalls_[i], vpc::kProgramCodeSegment);
  }
}

SerialDriver::~SerialDriver() {
  remove(installed());
  m_.unregisterHandler(serviceEntry_);
  for (FarPtr e : portEntries_) m_.unregisterHandler(e);
}

void SerialDriver::install() {
  if (installed()) return;
  previousService_ = m_.getVector(kSerialServiceVector);
  m_.setVector(kSerialServiceVector, serviceEntry_);
}

bool SerialDriver::installed() const { return m_.getVector(kSerialServiceVector) == serviceEntry_; }

// The call itself was the moment for pending interrupts to come in; functions that wait for the
// interrupt handler enable interrupts while they wait.
void SerialDriver::service(Regs& r) {
  // The status functions the listings call at every card are taken first, without the table's
  // call through a member pointer; what they do is the same as through the table.
  switch (r.ah()) {
    case kFnBufferStatus:
      fnBufferStatus(r, r.dx % kPortCount);
      return;
    case kFnModemStatus:
      if (r.dx < kPortCount) fnModemStatus(r, r.dx);
      return;
    default:
      break;
  }
  const FunctionEntry* fn = byFunction_[r.ah()];
  if (!fn) return;  // unknown functions leave every register as it was
  // DH must be 0: a port index of 16 or more names no port.
  if (r.dx >= kPortCount && !fn->anyPort) return;
  (this->*fn->run)(r, r.dx % kPortCount);
}

void SerialDriver::fnRemoveDriver(Regs&, int) { remove(true); }

void SerialDriver::remove(bool restoreService) {
  for (auto it = hookOrder_.rbegin(); it != hookOrder_.rend(); ++it) {
    PortEntry& e = ports_[*it];
    {
      vpc::InterruptsOff off(m_);
      m_.setVector(e.vector, e.previous);
      in(e.base, kUartInterruptId);
      in(e.base, kUartLineStatus);
      in(e.base, kUartModemStatus);
      in(e.base, kUartData);
      out(e.base, kUartInterruptEnable, 0);
    }
    // DTR and RTS stay as they are: the caller stays connected after the door. The rings go back
    // to DOS now, so that a driver installed again does not find less memory each time. The
    // entry is forgotten so that a later installation sets the port up afresh instead of finding
    // it "already hooked".
    portsOnIrq_[e.irq & 15] &= uint16_t(~(1u << *it));
    if (e.receive.segment != 0) freeRing(e.receive);
    if (e.transmit.segment != 0) freeRing(e.transmit);
    e = PortEntry{};
  }
  hookOrder_.clear();
  if (restoreService) m_.setVector(kSerialServiceVector, previousService_);
}

}  // namespace mv
