/*
 * Does the tick and calendar arithmetic in integers and builds two clocks on it. The host clock
 * counts monotonic time from its construction and derives the time of day from that count plus a
 * cached real-time reading, which nowAt renews and microsIntoHundredth reuses. The manual clock
 * adds the time elapsed since its last set to a stored day and time of day, so its date moves only
 * when its microsecond counter does.
 */
#include "platform/clock/clock.h"

#include <ctime>

namespace vpc {

namespace {
constexpr uint64_t kMicrosPerDay = 86400ull * 1000000;

// microsOfDay must be less than one day, or the hour passes 23. Fractions of a hundredth are
// dropped.
DateTime fromDayAndMicros(int64_t day, uint64_t microsOfDay) {
  DateTime dt;
  civilFromDays(day, dt.year, dt.month, dt.day);
  dt.weekday = weekdayFromDays(day);
  uint64_t hs = microsOfDay / 10000;
  dt.hundredths = int(hs % 100);
  uint64_t s = hs / 100;
  dt.second = int(s % 60);
  dt.minute = int(s / 60 % 60);
  dt.hour = int(s / 3600);
  return dt;
}
}  // namespace

// The division only estimates k; the loops settle it against tickTimeMicros, which rounds down. At
// 54925 the estimate is 0, yet boundary 1 falls at 54925, so the result is 1.
uint64_t ticksAtOrBefore(uint64_t micros) {
  constexpr uint64_t kMicrosFor64BitMath = ~uint64_t(0) / kPitHz;
  uint64_t k = micros <= kMicrosFor64BitMath ? micros * kPitHz / (kPitDivisor * 1000000)
                                             : uint64_t((unsigned __int128)micros * kPitHz / (kPitDivisor * 1000000));
  while (tickTimeMicros(k + 1) <= micros) ++k;
  while (k > 0 && tickTimeMicros(k) > micros) --k;
  return k;
}

uint32_t ticksForTimeOfDay(int hour, int minute, int second, int hundredths) {
  uint64_t hs = ((uint64_t(hour) * 60 + minute) * 60 + second) * 100 + hundredths;
  uint64_t ticks = hs * kPitHz / (kPitDivisor * 100);
  // The timer rate gives slightly more ticks in a day than kTicksPerDay: 23:59:59.99 works out at
  // 1573042 and is held to 1573039.
  return ticks >= kTicksPerDay ? kTicksPerDay - 1 : uint32_t(ticks);
}

// Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969, era 4,
// day 135080 of the era, and 584388 + 135080 - 719468 = 0.
int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term keeps the era's final day,
  // 146096, in year 399 rather than 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(y + (month <= 2));
}

// Day 0 is a Thursday (4). The second branch keeps the remainder from going negative: -5 gives 6,
// Saturday.
int weekdayFromDays(int64_t z) { return int(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6); }

HostClock::HostClock() {
  // nowMicros subtracts this field, so it must be zero for the first reading.
  startMicros_ = 0;
  startMicros_ = nowMicros();
}

uint64_t HostClock::nowMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000 - startMicros_;
}

DateTime HostClock::nowAt(uint64_t micros) {
  // The middle test also keeps the unsigned subtraction after it from wrapping.
  if (syncRealMicros_ < 0 || micros < syncMicros_ || micros - syncMicros_ >= 1000000) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    syncRealMicros_ = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    syncMicros_ = micros;
  }
  int64_t real = syncRealMicros_ + int64_t(micros - syncMicros_);
  // The real-time clock read again may stand a little behind the time shown from the monotonic
  // one (the two run at slightly different rates): the time of day holds still until it catches
  // up rather than step back, which a wait would take for midnight going by. A clock set back
  // by the operator (more than that) is shown as it is.
  if (real < lastShownReal_ && lastShownReal_ - real < kLargestHeldStep) real = lastShownReal_;
  lastShownReal_ = real;
  int64_t second = real / 1000000;
  // Local time is worked out once per second shown; only the hundredths are computed at each call.
  if (second != shownSecond_) {
    time_t t = time_t(second);
    tm local;
    localtime_r(&t, &local);
    shown_.year = local.tm_year + 1900;
    shown_.month = local.tm_mon + 1;
    shown_.day = local.tm_mday;
    shown_.weekday = local.tm_wday;
    shown_.hour = local.tm_hour;
    shown_.minute = local.tm_min;
    shown_.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    shownSecond_ = second;
  }
  DateTime dt = shown_;
  dt.hundredths = int(real % 1000000 / 10000);
  return dt;
}

// Reads the real-time clock directly, neither using nor updating the state nowAt keeps.
DateTime HostClock::now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  DateTime dt;
  dt.year = local.tm_year + 1900;
  dt.month = local.tm_mon + 1;
  dt.day = local.tm_mday;
  dt.weekday = local.tm_wday;
  dt.hour = local.tm_hour;
  dt.minute = local.tm_min;
  dt.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  dt.hundredths = int(ts.tv_nsec / 10000000);
  return dt;
}

ManualClock::ManualClock() : ManualClock(DateTime{2026, 12, 21, 1, 12, 0, 0, 0}) {}

ManualClock::ManualClock(const DateTime& start) { set(start); }

void ManualClock::set(const DateTime& dt) {
  baseDay_ = daysFromCivil(dt.year, dt.month, dt.day);
  baseMicrosOfDay_ =
      ((uint64_t(dt.hour) * 60 + dt.minute) * 60 + dt.second) * 1000000 + uint64_t(dt.hundredths) * 10000;
  baseMicros_ = micros_;
}

// Whole days carry into the date: two seconds after 23:59:59 is 00:00:01 on the next day.
DateTime ManualClock::now() {
  uint64_t t = baseMicrosOfDay_ + (micros_ - baseMicros_);
  return fromDayAndMicros(baseDay_ + int64_t(t / kMicrosPerDay), t % kMicrosPerDay);
}

// A time already past leaves the clock where it is, and the result is still true.
bool ManualClock::idleAdvanceTo(uint64_t micros) {
  if (micros > micros_) micros_ = micros;
  return true;
}

void ManualClock::advanceTicks(uint64_t n) {
  // The first tick boundary strictly after now, then n - 1 more.
  uint64_t k = uint64_t((unsigned __int128)micros_ * kPitHz / (kPitDivisor * 1000000));
  while (tickTimeMicros(k) <= micros_) ++k;
  // With n = 0 the line below would pick boundary k - 1, which is not after now, and could move
  // time back.
  if (n == 0) return;
  micros_ = tickTimeMicros(k + n - 1);
}

}  // namespace vpc
