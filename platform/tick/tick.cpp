#include "platform/tick/tick.h"

#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"

namespace vpc {

namespace {
constexpr int kTimerIrq = 0;
// Owed ticks are caught up to about a minute's worth.
constexpr uint64_t kMaxOwedTicks = 1092;
}  // namespace

TickGenerator::TickGenerator(Machine& machine, PicPair& pic) : machine_(machine), pic_(pic) {
  DateTime t = machine.clock().now();
  machine.write32(kBiosTickCount, ticksForTimeOfDay(t.hour, t.minute, t.second, t.hundredths));
  machine.write8(kBiosMidnightFlag, 0);
  firstTick_ = ticksAtOrBefore(machine.clock().nowMicros());
  nextDueMicros_ = tickTimeMicros(firstTick_ + 1);
  handler_ = machine.registerHandler("bios tick", [this](Regs&) { biosTick(); }, kRomSegment);
  machine.setVector(kTimerVector, handler_);
  machine.addAttachment(*this);
}

TickGenerator::~TickGenerator() {
  machine_.removeAttachment(*this);
  machine_.unregisterHandler(handler_);
}

void TickGenerator::update(uint64_t nowMicros) {
  if (nowMicros >= nextDueMicros_) {
    due_ = ticksAtOrBefore(nowMicros) - firstTick_;
    if (due_ - raised_ > kMaxOwedTicks) raised_ = due_ - kMaxOwedTicks;  // beyond that, ticks are lost
    nextDueMicros_ = tickTimeMicros(firstTick_ + due_ + 1);
  }
  // One request at a time: the next is raised once the last has been taken.
  if (raised_ < due_ && !(pic_.master().irr & (1 << kTimerIrq))) {
    pic_.pulse(kTimerIrq);
    ++raised_;
  }
}

std::optional<uint64_t> TickGenerator::nextEventMicros() const {
  if (raised_ < due_ && !(pic_.master().irr & (1 << kTimerIrq))) return machine_.nowMicros();
  return nextDueMicros_;
}

std::optional<uint64_t> TickGenerator::nextEventWhenIdle() const {
  // A tick owed or waiting to be taken is taken first.
  if (raised_ < due_ || (pic_.master().irr & (1 << kTimerIrq))) return nextEventMicros();
  // Otherwise only as late as the ticks slept through can still all be raised at the wake.
  return tickTimeMicros(firstTick_ + due_ + kMaxOwedTicks / 2);
}

void TickGenerator::biosTick() {
  uint32_t count = machine_.read32(kBiosTickCount) + 1;
  if (count >= kTicksPerDay) {
    count = 0;
    machine_.write8(kBiosMidnightFlag, 1);
  }
  machine_.write32(kBiosTickCount, count);
  Regs r;
  machine_.int86(kUserTickVector, r);
  machine_.out8(kMasterCommand, kOcw2NonSpecificEoi);
}

}  // namespace vpc
