#include "line/clock/countdown_timers.h"

#include <algorithm>
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/tick/tick.h"

namespace mv {

CountdownTimers::CountdownTimers(vpc::Machine& machine) : m_(machine) {
  entry_ = m_.registerHandler("countdown timers", [this](vpc::Regs& r) { tick(r); });
}

CountdownTimers::~CountdownTimers() {
  remove();
  m_.unregisterHandler(entry_);
}

bool CountdownTimers::installed() const { return m_.getVector(vpc::kUserTickVector) == entry_; }

void CountdownTimers::install() {
  // Saving the vector while it already names this handler would make the tick chain to itself.
  if (installed()) return;
  previous_ = m_.getVector(vpc::kUserTickVector);
  m_.setVector(vpc::kUserTickVector, entry_);
}

void CountdownTimers::remove() {
  // Someone who hooked the tick after us still chains here; taking the vector from them would
  // cut them off.
  if (installed()) m_.setVector(vpc::kUserTickVector, previous_);
}

// Turns a timer number into an array index: 0 and 1 give 0, 4 gives 3, 5 gives -1.
int CountdownTimers::slot(uint16_t number) {
  if (number == 0) number = 1;
  return number <= kCount ? number - 1 : -1;
}

void CountdownTimers::set(uint16_t number, uint32_t ticks) {
  int i = slot(number);
  if (i < 0) return;
  vpc::InterruptsOff off(m_);
  counters_[i] = ticks;
}

bool CountdownTimers::read(uint16_t number, uint32_t& ticks) {
  int i = slot(number);
  if (i < 0) return false;
  vpc::InterruptsOff off(m_);
  ticks = counters_[i];
  sayNextExpiry();
  return true;
}

void CountdownTimers::read(uint16_t first, uint32_t& firstTicks, uint16_t second, uint32_t& secondTicks) {
  int i = slot(first), j = slot(second);
  vpc::InterruptsOff off(m_);
  if (i >= 0) firstTicks = counters_[i];
  if (j >= 0) secondTicks = counters_[j];
  sayNextExpiry();
}

void CountdownTimers::sayNextExpiry() {
  // A program that reads its timers while it waits is waiting for one of them to run out: the
  // machine need not wake before the tick that ends the first.
  // The smallest counter that is not 0, or 0: a 0 less one wraps round to the largest value, so
  // a plain minimum without branches passes over it.
  uint32_t firstLessOne = UINT32_MAX;
  for (uint32_t c : counters_) firstLessOne = std::min(firstLessOne, c - 1u);
  const uint32_t first = firstLessOne + 1u;
  if (first == 0 || !installed()) return;
  const uint64_t now = m_.nowMicros();
  if (first != told_.first || now < told_.from || now >= told_.before) {
    const uint64_t ticks = vpc::ticksAtOrBefore(now);
    told_ = ToldExpiry{first, vpc::tickTimeMicros(ticks), vpc::tickTimeMicros(ticks + 1), vpc::tickTimeMicros(ticks + first)};
  }
  m_.wakeAt(told_.wakeAt);
}

// Interrupts are enabled first, so another tick may arrive during the countdown; the flag keeps it
// from counting inside this one. A counter stops at 0, since one more decrement would wrap it to
// its largest value.
void CountdownTimers::tick(vpc::Regs& r) {
  m_.sti();
  if (!inHandler_) {
    inHandler_ = true;
    for (int i = kCount - 1; i >= 0; --i)
      if (counters_[i] != 0) --counters_[i];
    inHandler_ = false;
  }
  m_.callRoutine(previous_, r);
}

void InstallTimers(CountdownTimers& timers) { timers.install(); }
void SetTimer(CountdownTimers& timers, uint16_t number, uint32_t ticks) { timers.set(number, ticks); }
void ReadTimer(CountdownTimers& timers, uint16_t number, uint32_t& ticks) { timers.read(number, ticks); }
void ReadTwoTimers(CountdownTimers& timers, uint16_t first, uint32_t& firstTicks, uint16_t second,
                   uint32_t& secondTicks) {
  timers.read(first, firstTicks, second, secondTicks);
}
void RemoveTimers(CountdownTimers& timers) { timers.remove(); }

}  // namespace mv
