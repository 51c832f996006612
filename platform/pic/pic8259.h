#pragma once
// The PC's two 8259A interrupt controllers: master at 20h/21h (IRQ 0-7, vectors 08h-0Fh) and
// slave at A0h/A1h (IRQ 8-15, vectors 70h-77h) cascaded on the master's IRQ 2. Fully nested
// mode with fixed priorities; edge-triggered requests as the PC BIOS programs them.
#include <cstdint>

#include "platform/machine/interrupt_controller.h"
#include "platform/machine/port_device.h"
#include "platform/pic/pic_registers.h"

namespace vpc {

class Machine;

constexpr int kCascadeIrq = 2;

class Pic8259 {
 public:
  uint8_t irr = 0, isr = 0, imr = 0xFF;
  uint8_t vectorBase = 0;

  void command(uint8_t value);
  void data(uint8_t value);
  uint8_t readCommand() const { return readIsr_ ? isr : irr; }
  uint8_t readData() const { return imr; }

  // Highest-priority unmasked request that may interrupt what is in service, or -1.
  // `extra` adds request bits that come from a cascaded controller.
  int pending(uint8_t extra = 0) const {
    unsigned requests = unsigned((irr | extra) & ~imr) & 0xFFu;
    if (!requests) return -1;
    int level = __builtin_ctz(requests);
    // Fully nested: a request waits while its own level or a higher one is in service.
    return (isr & ((2u << level) - 1)) ? -1 : level;
  }
  void eoi(int level);

 private:
  int initStep_ = 0;  // 0: operating; 2..4: expecting ICW2..ICW4
  bool needIcw4_ = false;
  bool readIsr_ = false;
};

class PicPair : public PortDevice, public InterruptController {
 public:
  // Claims ports 20h-21h and A0h-A1h on the machine and sets up the controllers as the BIOS
  // leaves them: master mask F8h (timer, keyboard and cascade open), slave mask FFh.
  explicit PicPair(Machine& machine);

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

  // One interrupt source's input on a request line, worked out once: the source's bit of the
  // line's set, and the request bit the combined line sets. A line outside 0-15 reaches nothing.
  struct Input {
    uint32_t* line = nullptr;
    uint32_t bit = 0;
    Pic8259* chip = nullptr;
    uint8_t request = 0;
    bool onSlave = false;
  };
  Input input(int irq, int source = 0);
  // An interrupt source drives line `irq` (0-15). A line may be shared by several sources
  // (bit `source` of a 32-bit set); a rising edge of the combined line sets the request.
  // A request whose line drops before it is acknowledged is withdrawn.
  void setLine(int irq, bool level, int source = 0) {
    drive(input(irq, source), level);
  }
  void drive(const Input& in, bool level) {
    if (level)
      raise(in);
    else
      lower(in);
  }
  void raise(const Input& in) {
    const uint32_t before = *in.line;
    *in.line = before | in.bit;
    if (before != 0 || in.request == 0) return;
    in.chip->irr |= in.request;
    refreshFor(in);
  }
  void lower(const Input& in) {
    const uint32_t after = *in.line & ~in.bit;
    *in.line = after;
    // Usually the request was taken before the line dropped, and nothing changes.
    if (after != 0 || !(in.chip->irr & in.request)) return;
    in.chip->irr &= uint8_t(~in.request);
    refreshFor(in);
  }
  // A request pulse, as the timer gives: latched until acknowledged.
  void pulse(int irq);

  // Whether an interrupt would reach the CPU now (the controller's INTR output, which the
  // machine also holds).
  bool hasInterrupt() const { return masterLevel_ >= 0; }
  // The CPU's acknowledge cycle: marks the request in service and returns its vector.
  // Returns -1 when nothing is pending.
  int acknowledge(int* irqOut = nullptr) override;

  const Pic8259& master() const { return master_; }
  const Pic8259& slave() const { return slave_; }

 private:
  // Works out what would be acknowledged now and drives INTR to match; called after every
  // change of a request, mask or in-service bit.
  void refresh() {
    slaveLevel_ = slave_.pending();
    refreshMaster();
  }
  // The same when only the master's inputs changed.
  void refreshMaster() {
    masterLevel_ = master_.pending(slaveLevel_ >= 0 ? uint8_t(1 << kCascadeIrq) : 0);
    setIntr(masterLevel_ >= 0);
  }
  void refreshFor(const Input& in) {
    if (in.onSlave)
      refresh();
    else
      refreshMaster();
  }
  void setIntr(bool on) { *intr_ = on; }
  // Each port goes straight to its controller's register.
  template <uint16_t Port>
  static uint8_t inPort(void* pic, uint16_t port);
  template <uint16_t Port>
  static void outPort(void* pic, uint16_t port, uint8_t value);
  template <uint16_t Port>
  void claimPort(Machine& machine);

  bool* intr_;  // the machine's INTR input
  Pic8259 master_, slave_;
  uint32_t sources_[16] = {};
  uint32_t nowhere_ = 0;  // the line of a source outside 0-15
  int slaveLevel_ = -1, masterLevel_ = -1;
};

}  // namespace vpc
