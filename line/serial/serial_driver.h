#pragma once
// The door's own interrupt-driven serial driver: the serial service on interrupt 14h, a receive and
// a transmit ring per port in DOS memory, and one common interrupt handler reached through sixteen
// per-port entries. The driver is a resident routine of the machine: the rest of the program talks
// to it only through interrupt 14h.
#include <array>
#include <cstdint>
#include <vector>

#include "line/serial/port_table.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/regs.h"

namespace vpc {
class Machine;
}

namespace mv {

class SerialDriver {
 public:
  explicit SerialDriver(vpc::Machine& machine);
  // Puts back whatever is still hooked, so the machine never calls into a driver that is gone.
  ~SerialDriver();
  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // Points vector 14h at the service unless it already does.
  void install();
  bool installed() const;

  vpc::FarPtr serviceEntry() const { return serviceEntry_; }
  vpc::FarPtr portEntry(int index) const { return portEntries_[index]; }
  vpc::FarPtr previousService() const { return previousService_; }
  const PortTable& ports() const { return ports_; }
  uint16_t errorByte() const { return error_; }

 private:
  // Line settings of a set-up call, already decoded from its registers.
  struct LineParams {
    uint8_t parity = kParityNone;
    uint8_t stopCode = 0;  // stop bits - 1
    uint8_t wordCode = 3;  // data bits - 5
    uint8_t speed = 0;
  };
  struct Placement {
    uint16_t base = 0;
    uint8_t irq = 0;
    uint16_t receiveSize = kDefaultReceiveRingSize;
    uint16_t transmitSize = kDefaultTransmitRingSize;
  };
  using Function = void (SerialDriver::*)(vpc::Regs&, int index);
  struct FunctionEntry {
    uint8_t ah;
    Function run;
    bool anyPort;  // runs even for a port index of 16 or more
  };
  static const FunctionEntry kFunctions[];
  // The table's entries by function number, for the service's look-up.
  std::array<const FunctionEntry*, 256> byFunction_{};

  void service(vpc::Regs& r);

  // Set-up and line programming (port_setup.cpp).
  void fnInitialise(vpc::Regs& r, int index);
  void fnExtendedInitialise(vpc::Regs& r, int index);
  void fnSetUpFromBlock(vpc::Regs& r, int index);
  void fnSetUpExplicit(vpc::Regs& r, int index);
  void fnQueryPort(vpc::Regs& r, int index);
  bool setUpPort(int index, const Placement& p);
  bool allocateRing(uint16_t size, Ring& ring);
  void freeRing(Ring& ring);
  void programLine(uint16_t base, const LineParams& lp);
  void reply(vpc::Regs& r, uint16_t base, bool ok);
  void setUpAndProgram(vpc::Regs& r, int index, const Placement& p, const LineParams& lp);

  // Byte functions (serial_functions.cpp).
  void fnSendByte(vpc::Regs& r, int index);
  void fnSendBytes(vpc::Regs& r, int index);
  // Function 01h's work with interrupts off; false when the byte was given up. `lsr` is the line
  // status read before the byte was placed.
  bool sendOne(PortEntry& e, uint8_t byte, uint8_t& lsr);
  // After a send, with interrupts off: withdraws a transmitter-empty request that has nothing to do.
  void settleTransmitter(PortEntry& e);
  void fnReceiveByte(vpc::Regs& r, int index);
  void fnPortStatus(vpc::Regs& r, int index);
  void fnModemStatus(vpc::Regs& r, int index);
  void fnNoOperation(vpc::Regs& r, int index);
  void fnRemoveDriver(vpc::Regs& r, int index);
  void fnPeek(vpc::Regs& r, int index);
  void fnFlushInput(vpc::Regs& r, int index);
  void fnBufferStatus(vpc::Regs& r, int index);
  void remove(bool restoreService);

  // Interrupt handler (serial_interrupt.cpp).
  void interrupt(int index, vpc::Regs& r);
  int findPending(uint8_t irq, uint8_t& iir);
  void servicePort(PortEntry& e, uint8_t iir);
  void endOfInterrupt(uint8_t irq);

  // A UART register (uart_access.h): inline at each use, so that every access has its own call
  // into the port's handler.
  inline uint8_t in(uint16_t base, uint16_t reg);
  inline void out(uint16_t base, uint16_t reg, uint8_t value);

  vpc::Machine& m_;
  PortTable ports_;
  // Per IRQ line, the port indexes set up on it (bit i = index i).
  std::array<uint16_t, 16> portsOnIrq_{};
  uint16_t error_ = kSerialNoError;
  vpc::FarPtr previousService_;
  vpc::FarPtr serviceEntry_;
  std::array<vpc::FarPtr, kPortCount> portEntries_;
  // What each port's entry passes to the common handler.
  struct PortCall {
    SerialDriver* driver;
    int index;
  };
  std::array<PortCall, kPortCount> portCalls_;
  // Port indexes in the order their vectors were hooked; removal unwinds them in reverse, so
  // ports sharing an IRQ hand the vector back to what was there before the first of them.
  std::vector<int> hookOrder_;
};

}  // namespace mv
