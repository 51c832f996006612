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

void Pic8259::eoi(int level) { isr &= uint8_t(~(1 << level)); }

namespace {
template <uint16_t Port>
uint8_t inPort(void* pic, uint16_t) {
  return static_cast<PicPair*>(pic)->PicPair::in8(Port);
}
template <uint16_t Port>
void outPort(void* pic, uint16_t, uint8_t value) {
  static_cast<PicPair*>(pic)->PicPair::out8(Port, value);
}
template <uint16_t Port>
PortHandlers handlersFor(PicPair& pic) {
  return PortHandlers{inPort<Port>, outPort<Port>, &pic};
}
}  // namespace

PicPair::PicPair(Machine& machine) : intr_(&machine.interruptRequestLine()) {
  master_.vectorBase = 0x08;
  slave_.vectorBase = 0x70;
  master_.imr = 0xF8;
  slave_.imr = 0xFF;
  machine.claimPort(kMasterCommand, handlersFor<kMasterCommand>(*this));
  machine.claimPort(kMasterData, handlersFor<kMasterData>(*this));
  machine.claimPort(kSlaveCommand, handlersFor<kSlaveCommand>(*this));
  machine.claimPort(kSlaveData, handlersFor<kSlaveData>(*this));
  machine.attachInterruptController(*this);
  refresh();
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
    case kMasterCommand: master_.command(value); refreshMaster(); break;
    case kMasterData: master_.data(value); refreshMaster(); break;
    case kSlaveCommand: slave_.command(value); refresh(); break;
    case kSlaveData: slave_.data(value); refresh(); break;
  }
}

void PicPair::pulse(int irq) {
  if (irq < 0 || irq > 15) return;
  (irq < 8 ? master_ : slave_).irr |= uint8_t(1 << (irq & 7));
  refresh();
}

int PicPair::acknowledge(int* irqOut) {
  int level = masterLevel_;
  if (level < 0) return -1;
  int vector, irq;
  master_.isr |= uint8_t(1 << level);
  if (level == kCascadeIrq && slaveLevel_ >= 0) {
    int s = slaveLevel_;
    slave_.isr |= uint8_t(1 << s);
    slave_.irr &= uint8_t(~(1 << s));
    irq = 8 + s;
    vector = slave_.vectorBase + s;
  } else {
    master_.irr &= uint8_t(~(1 << level));
    irq = level;
    vector = master_.vectorBase + level;
  }
  refresh();
  if (irqOut) *irqOut = irq;
  return vector;
}

}  // namespace vpc
