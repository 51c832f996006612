#pragma once
// The machine's one clock source: a monotonic time for ticks and waits, and the local date and
// time of day that DOS reports. The host clock reads Linux; the manual clock is stepped by tests.
#include <cstdint>

namespace vpc {

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int weekday = 2;  // 0 = Sunday, as DOS reports it
  int hour = 0, minute = 0, second = 0, hundredths = 0;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// 1193182 Hz timer input divided by 65536: about 18.2 ticks per second.
constexpr uint64_t kPitHz = 1193182;
constexpr uint64_t kPitDivisor = 65536;
// Machine time (microseconds) of tick number n after the clock's start.
// Loops read it at every turn: below about 177 days of ticks the product fits 64 bits, and the
// division by a constant is a multiplication.
constexpr uint64_t kTicksFor64BitMath = ~uint64_t(0) / (kPitDivisor * 1000000);
constexpr uint64_t tickTimeMicros(uint64_t n) {
  if (n <= kTicksFor64BitMath) return n * (kPitDivisor * 1000000) / kPitHz;
  return uint64_t((unsigned __int128)n * kPitDivisor * 1000000 / kPitHz);
}
// Tick boundaries at or before machine time `micros` (boundary k at tickTimeMicros(k), k >= 1).
uint64_t ticksAtOrBefore(uint64_t micros);
// Machine time of the n-th tick boundary after `micros` (n >= 1).
inline uint64_t tickBoundaryAfter(uint64_t micros, uint64_t n) { return tickTimeMicros(ticksAtOrBefore(micros) + n); }
// Ticks since midnight that the BIOS holds for a time of day; the day has 1800B0h of them.
constexpr uint32_t kTicksPerDay = 0x1800B0;
uint32_t ticksForTimeOfDay(int hour, int minute, int second, int hundredths);

// Day number (days since 1970-01-01) and back, proleptic Gregorian.
int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(int64_t days, int& year, int& month, int& day);
int weekdayFromDays(int64_t days);  // 0 = Sunday

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic microseconds since the clock was made.
  virtual uint64_t nowMicros() = 0;
  // Local date and time of day.
  virtual DateTime now() = 0;
  // The same at a monotonic time just read (a machine reads its clock once per few delivery
  // points and may pass that reading here to spare another).
  virtual DateTime nowAt(uint64_t /*micros*/) { return now(); }
  // How far into its hundredth of a second the time of day is at a monotonic time just read: a
  // wait for a time of day then knows the moment it comes. 0 where the clock cannot tell.
  virtual uint64_t microsIntoHundredth(uint64_t /*micros*/) { return 0; }
  // An idle machine asks the clock to jump ahead to its next event. A simulated clock does and
  // returns true; a real one returns false and the machine sleeps instead.
  virtual bool idleAdvanceTo(uint64_t /*micros*/) { return false; }
  // A simulated clock moves only when told to; the machine then spins no wall time before idling.
  virtual bool simulated() const { return false; }
};

class HostClock : public Clock {
 public:
  HostClock();
  uint64_t nowMicros() override;
  DateTime now() override;
  // Wall time follows the monotonic reading from the last look at the real-time clock, which is
  // taken again every second, so a program polling the time of day costs no system calls.
  DateTime nowAt(uint64_t micros) override;
  uint64_t microsIntoHundredth(uint64_t micros) override {
    return syncRealMicros_ < 0 || micros < syncMicros_ ? 0 : uint64_t(syncRealMicros_ + int64_t(micros - syncMicros_)) % 10000;
  }

 private:
  uint64_t startMicros_;
  uint64_t syncMicros_ = 0;     // monotonic time of the last real-time reading
  int64_t syncRealMicros_ = -1; // that reading, microseconds since the epoch (-1: none yet)
  int64_t shownSecond_ = -1;    // the second `shown_` holds
  int64_t lastShownReal_ = 0;   // the latest real time shown, microseconds since the epoch
  static constexpr int64_t kLargestHeldStep = 2000000;
  DateTime shown_;
};

class ManualClock : public Clock {
 public:
  // Starts at 2026-12-21 12:00:00.00 unless told otherwise.
  ManualClock();
  explicit ManualClock(const DateTime& start);

  uint64_t nowMicros() override { return micros_; }
  DateTime now() override;
  uint64_t microsIntoHundredth(uint64_t micros) override { return (baseMicrosOfDay_ + (micros - baseMicros_)) % 10000; }
  bool idleAdvanceTo(uint64_t micros) override;
  bool simulated() const override { return true; }

  void advanceMicros(uint64_t us) { micros_ += us; }
  void advanceHundredths(uint64_t n) { micros_ += n * 10000; }
  // Advances to the time of the n-th next tick boundary (ticks counted from the clock's start).
  void advanceTicks(uint64_t n);
  // Sets the date and time of day; monotonic time goes on from where it is.
  void set(const DateTime& dt);

 private:
  uint64_t micros_ = 0;
  int64_t baseDay_ = 0;          // local day number at micros_ == baseMicros_
  uint64_t baseMicrosOfDay_ = 0; // time of day at that moment, in microseconds
  uint64_t baseMicros_ = 0;
};

}  // namespace vpc
