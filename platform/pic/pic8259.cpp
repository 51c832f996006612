#include "platform/pic/pic8259.h"

#include "platform/machine/machine.h"

namespace vpc {

void Pic8259::command(uint8_t value) {
  if (value & kIcw1Init) {
    initStep_ = 2;
    needIcw4_ = value & kIcw1NeedIcw4;
    imr = 0;
    isr = 0;
    irr = 0;
    readIsr_ = false;
    return;
  }
  if (value & kOcw3Marker) {
    if ((value & 0x03) == 0x02) readIsr_ = false;
    if ((value & 0x03) == 0x03) readIsr_ = true;
    return;
  }
  // OCW2
  if ((value & 0xE0) == kOcw2NonSpecificEoi) {
    isr &= uint8_t(isr - 1);  // the highest-priority level in service: the lowest set bit
  } else if ((value & 0xE0) == kOcw2SpecificEoi) {
    eoi(value & 0x07);
  }
}

void Pic8259::data(uint8_t value) {
  switch (initStep_) {
    case 2:
      vectorBase = value & 0xF8;
      initStep_ = 3;
      return;
    case 3:
      initStep_ = needIcw4_ ? 4 : 0;
      return;
    case 4:
      initStep_ = 0;
      return;
    default:
      imr = value;
  }
}

int Pic8259::pending(uint8_t extra) const {
  unsigned requests = unsigned((irr | extra) & ~imr) & 0xFFu;
  if (!requests) return -1;
  int level = __builtin_ctz(requests);
  // Fully nested: a request waits while its own level or a higher one is in service.
  return (isr & ((2u << level) - 1)) ? -1 : level;
}

void Pic8259::eoi(int level) { isr &= uint8_t(~(1 << level)); }

PicPair::PicPair(Machine& machine) {
  master_.vectorBase = 0x08;
  slave_.vectorBase = 0x70;
  master_.imr = 0xF8;
  slave_.imr = 0xFF;
  machine.claimPorts(kMasterCommand, kMasterData, *this);
  machine.claimPorts(kSlaveCommand, kSlaveData, *this);
  machine.attachInterruptController(*this);
}

uint8_t PicPair::in8(uint16_t port) {
  switch (port) {
    case kMasterCommand: return master_.readCommand();
    case kMasterData: return master_.readData();
    case kSlaveCommand: return slave_.readCommand();
    case kSlaveData: return slave_.readData();
  }
  return 0xFF;
}

void PicPair::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case kMasterCommand: master_.command(value); break;
    case kMasterData: master_.data(value); break;
    case kSlaveCommand: slave_.command(value); break;
    case kSlaveData: slave_.data(value); break;
  }
}

void PicPair::setLine(int irq, bool level, int source) {
  if (irq < 0 || irq > 15) return;
  bool before = sources_[irq] != 0;
  if (level)
    sources_[irq] |= 1u << source;
  else
    sources_[irq] &= ~(1u << source);
  bool after = sources_[irq] != 0;
  Pic8259& chip = irq < 8 ? master_ : slave_;
  uint8_t bit = uint8_t(1 << (irq & 7));
  if (!before && after) chip.irr |= bit;
  if (before && !after) chip.irr &= uint8_t(~bit);
}

void PicPair::pulse(int irq) {
  if (irq < 0 || irq > 15) return;
  (irq < 8 ? master_ : slave_).irr |= uint8_t(1 << (irq & 7));
}

uint8_t PicPair::slaveRequestBit() const {
  return slave_.pending() >= 0 ? uint8_t(1 << kCascadeIrq) : 0;
}

bool PicPair::requestReachesCpu() const { return master_.pending(slaveRequestBit()) >= 0; }

int PicPair::acknowledge(int* irqOut) {
  int level = master_.pending(slaveRequestBit());
  if (level < 0) return -1;
  master_.isr |= uint8_t(1 << level);
  if (level == kCascadeIrq && slave_.pending() >= 0) {
    int s = slave_.pending();
    slave_.isr |= uint8_t(1 << s);
    slave_.irr &= uint8_t(~(1 << s));
    if (irqOut) *irqOut = 8 + s;
    return slave_.vectorBase + s;
  }
  master_.irr &= uint8_t(~(1 << level));
  if (irqOut) *irqOut = level;
  return master_.vectorBase + level;
}

}  // namespace vpc
