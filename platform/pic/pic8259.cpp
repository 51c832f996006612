/*
 * Turns port writes and request changes into the register state of the two chips, and from it the
 * interrupt the CPU would take next. That result is cached in slaveLevel_ and masterLevel_ and
 * copied to the machine's INTR line. Code that changes irr, isr or imr must refresh afterwards,
 * because acknowledge() trusts the cached levels. The slave is worked out before the master, since
 * a pending slave level appears as a request on the master's cascade input.
 */
#include "platform/pic/pic8259.h"

#include "platform/machine/machine.h"

namespace vpc {

// The initialisation bit is tested first because the other bits of that word could also match the
// OCW3 marker.
void Pic8259::command(uint8_t value) {
  if (value & kIcw1Init) {
    // Steers the following data-port writes to the initialisation steps instead of the mask;
    // data() counts them off.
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
    // For example, isr 0x0A (levels 1 and 3) becomes 0x0A & 0x09 = 0x08; an isr of 0 stays 0.
    isr &= uint8_t(isr - 1);  // the highest-priority level in service: the lowest set bit
  } else if ((value & 0xE0) == kOcw2SpecificEoi) {
    eoi(value & 0x07);
  }
}

void Pic8259::data(uint8_t value) {
  switch (initStep_) {
    case 2:
      // The low three bits are dropped to leave room for the level: base 0x08 and level 3 give
      // vector 0x0B.
      vectorBase = value & 0xF8;
      initStep_ = 3;
      return;
    case 3:
      // The value itself is not stored, as the cascade is fixed at kCascadeIrq.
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

template <uint16_t Port>
uint8_t PicPair::inPort(void* pic, uint16_t) {
  auto* p = static_cast<PicPair*>(pic);
  const Pic8259& chip = Port == kMasterCommand || Port == kMasterData ? p->master_ : p->slave_;
  return Port == kMasterCommand || Port == kSlaveCommand ? chip.readCommand() : chip.readData();
}

template <uint16_t Port>
void PicPair::outPort(void* pic, uint16_t, uint8_t value) {
  auto* p = static_cast<PicPair*>(pic);
  constexpr bool onMaster = Port == kMasterCommand || Port == kMasterData;
  Pic8259& chip = onMaster ? p->master_ : p->slave_;
  if constexpr (Port == kMasterCommand || Port == kSlaveCommand)
    chip.command(value);
  else
    chip.data(value);
  // A master write cannot change slaveLevel_, but a slave write can, so it needs the full refresh.
  if constexpr (onMaster)
    p->refreshMaster();
  else
    p->refresh();
}

template <uint16_t Port>
void PicPair::claimPort(Machine& machine) {
  machine.claimPort(Port, PortHandlers{inPort<Port>, outPort<Port>, this});
}

PicPair::Input PicPair::input(int irq, int source) {
  // A request of 0 makes raise() and lower() stop before they touch a chip. Masking the source
  // with 31 keeps the shift within 32 bits.
  if (irq < 0 || irq > 15) return Input{&nowhere_, 1u << (source & 31), &master_, 0, false};
  // IRQ 10 with source 3 gives line bit 0x08 and request bit 0x04 on the slave.
  return Input{&sources_[irq], 1u << (source & 31), irq < 8 ? &master_ : &slave_, uint8_t(1 << (irq & 7)), irq >= 8};
}

PicPair::PicPair(Machine& machine) : intr_(&machine.interruptRequestLine()) {
  master_.vectorBase = 0x08;
  slave_.vectorBase = 0x70;
  master_.imr = 0xF8;
  slave_.imr = 0xFF;
  claimPort<kMasterCommand>(machine);
  claimPort<kMasterData>(machine);
  claimPort<kSlaveCommand>(machine);
  claimPort<kSlaveData>(machine);
  machine.attachInterruptController(*this);
  refresh();
}

uint8_t PicPair::in8(uint16_t port) {
  switch (port) {
    case kMasterCommand: return inPort<kMasterCommand>(this, port);
    case kMasterData: return inPort<kMasterData>(this, port);
    case kSlaveCommand: return inPort<kSlaveCommand>(this, port);
    case kSlaveData: return inPort<kSlaveData>(this, port);
  }
  return 0xFF;
}

void PicPair::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case kMasterCommand: return outPort<kMasterCommand>(this, port, value);
    case kMasterData: return outPort<kMasterData>(this, port, value);
    case kSlaveCommand: return outPort<kSlaveCommand>(this, port, value);
    case kSlaveData: return outPort<kSlaveData>(this, port, value);
  }
}

void PicPair::pulse(int irq) {
  if (irq < 0 || irq > 15) return;
  (irq < 8 ? master_ : slave_).irr |= uint8_t(1 << (irq & 7));
  refresh();
}

int PicPair::acknowledge(int* irqOut) {
  const int level = masterLevel_;
  if (level < 0) return -1;
  int vector, irq;
  // For a slave interrupt this marks the cascade level on the master as well, so both chips need
  // an end of interrupt before another slave request gets through.
  master_.isr |= uint8_t(1 << level);
  if (level == kCascadeIrq && slaveLevel_ >= 0) {
    int s = slaveLevel_;
    slave_.isr |= uint8_t(1 << s);
    slave_.irr &= uint8_t(~(1 << s));
    irq = 8 + s;
    vector = slave_.vectorBase + s;
    refresh();
  } else {
    master_.irr &= uint8_t(~(1 << level));
    irq = level;
    vector = master_.vectorBase + level;
    refreshMaster();  // the slave's inputs are as they were
  }
  if (irqOut) *irqOut = irq;
  return vector;
}

}  // namespace vpc
