#include "platform/tick/tick.h"

#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"

namespace vpc {

namespace {
constexpr int kTimerIrq = 0;
// Owed ticks are caught up to about a minute's worth.
constexpr uint64_t kMaxOwedTicks = 1092;
constexpr uint64_t ticksBefore(uint64_t micros) {
  // Number of tick boundaries at or before `micros` (boundary k at tickTimeMicros(k), k >= 1).
  uint64_t k = uint64_t((unsigned __int128)micros * kPitHz / (kPitDivisor * 1000000));
  while (tickTimeMicros(k + 1) <= micros) ++k;
  while (k > 0 && tickTimeMicros(k) > micros) --k;
  return k;
}
}  // namespace

TickGenerator::TickGenerator(Machine& machine, PicPair& pic) : machine_(machine), pic_(pic) {
  DateTime t = machine.clock().now();
  machine.write32(kBiosTickCount, ticksForTimeOfDay(t.hour, t.minute, t.second, t.hundredths));
  machine.write8(kBiosMidnightFlag, 0);
  firstTick_ = ticksBefore(machine.clock().nowMicros());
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
    due_ = ticksBefore(nowMicros) - firstTick_;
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
