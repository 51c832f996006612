#pragma once
// An 8250/16450 UART on the port bus, attached to one host line. Register-exact for what PC
// software uses: receiver buffer and transmitter holding register, the divisor latch behind DLAB,
// interrupt enable and identification with the chip's priorities, line and modem control, line
// and modem status with their delta bits, the scratch register, and the internal loopback. No FIFO.
//
// Nothing is lost between host and UART: a byte is taken from the line only when RBR is free, and
// THR is handed to the line only when the line has room (a stalled line keeps THRE clear).
// With transmit pacing a byte keeps the shift register busy for its frame time at the programmed
// rate on the machine clock, as on a real line; without it, THR drains at once.
//
// The UART drives its line: it forwards update, pump, poll descriptors and the next timed event to
// it, so the line is not added to the machine separately. A line's receiveReady, transmitReady and
// modemLines are called at every delivery point and must be cheap.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/host/host_line.h"
#include "platform/machine/attachment.h"
#include "platform/machine/port_device.h"
#include "platform/pic/pic8259.h"
#include "platform/uart/uart_registers.h"

namespace vpc {

class Machine;

class Uart8250 : public PortDevice, public Attachment {
 public:
  // Claims ports base..base+7 and joins the machine's attachments.
  Uart8250(Machine& machine, PicPair& pic, uint16_t base, int irq);
  ~Uart8250() override;
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;

  // nullptr: nothing attached, no carrier, bytes sent vanish. The line must outlive the UART
  // or be detached first.
  void attachLine(HostLine* line);
  HostLine* line() const { return line_; }
  void setTransmitPacing(bool on);

  uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  // The settings the registers now describe (what the line was last told, or would be).
  LineSettings lineSettings() const;
  // Time one character frame takes at the programmed rate, in microseconds (0 when divisor is 0).
  double frameMicros() const;

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

  void update(uint64_t nowMicros) override;
  bool pump() override;
  void collectPollFds(std::vector<pollfd>& fds) override;
  std::optional<uint64_t> nextEventMicros() const override;

 private:
  // Machine time in units of 1/230400 microsecond, so that every frame at every divisor is a
  // whole number of units and a long paced transfer keeps the exact rate.
  using Scaled = unsigned __int128;

  // The register at `offset` from the base port; each port of the bus goes straight to its own.
  [[gnu::always_inline]] inline uint8_t readRegister(uint16_t offset);
  [[gnu::always_inline]] inline void writeRegister(uint16_t offset, uint8_t value);
  template <uint16_t Offset>
  static uint8_t inPort(void* uart, uint16_t port);
  template <uint16_t Offset>
  static void outPort(void* uart, uint16_t port, uint8_t value);
  template <uint16_t Offset>
  void claimPort();

  uint8_t readRbr();
  uint8_t readIir();
  uint8_t readLsr();
  uint8_t readMsr();
  void writeIer(uint8_t v);
  void writeLcr(uint8_t v);
  void writeMcr(uint8_t v);
  void writeThr(uint8_t v);

  void advance(uint64_t nowMicros);
  // Unpaced and idle, the transmitter has nothing to do and time does not matter to it: a
  // register access then does not even read the clock.
  bool timeMatters() const { return pacing_ || tsrBusy_ || !(lsr_ & kLsrThre); }
  void startTransmit(Scaled at);
  void finishTransmit();
  void receive(uint8_t b);
  void pollReceive();
  void setModemInputs(uint8_t lines);  // MSR bits 7-4
  void pollModemLines();
  void pushControlLines();
  void pushLineSettings();
  uint8_t pendingInterrupt() const;
  // Brings the identification register and the IRQ output up to date; called by whatever
  // changes what they depend on (status bits, the enables, OUT2 and loopback), so that a
  // register access that changes nothing costs nothing here.
  void updateIrq();
  bool loop() const { return mcr_ & kMcrLoop; }
  Scaled frameScaled() const;

  Machine& machine_;
  PicPair& pic_;
  uint16_t base_;
  int irq_;
  PicPair::Input irqInput_;  // this UART's input of its IRQ line
  HostLine* line_ = nullptr;
  bool pacing_ = false;

  // Registers.
  uint8_t rbr_ = 0, thr_ = 0, tsr_ = 0;
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, lsr_ = kLsrThre | kLsrTemt, msr_ = 0, scr_ = 0;
  uint16_t divisor_ = 0;
  bool threPending_ = false;  // the THRE interrupt condition (cleared by IIR read or THR write)
  bool tsrBusy_ = false;      // a byte is in the shift register (paced)
  bool tsrLoop_ = false;      // that byte goes round to RBR when it is done
  Scaled tsrDone_ = 0;        // when that byte's stop bit ends
  Scaled now_ = 0;

  // What the line was last told, so it hears only changes.
  std::optional<std::pair<bool, bool>> toldControl_;
  std::optional<LineSettings> toldSettings_;
  bool toldBreak_ = false;
  bool irqLevel_ = false;
  uint8_t iir_ = kIirNoInterrupt;  // what IIR reads now
  bool irqGate_ = false;           // OUT2 on and no loopback: the interrupt output reaches the bus
};

}  // namespace vpc
