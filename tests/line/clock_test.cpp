#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "line/clock/countdown_timers.h"
#include "line/clock/date_text.h"
#include "line/clock/deadline.h"
#include "tests/line/line_fixture.h"

namespace mv::test {
namespace {

using vpc::DateTime;
using vpc::FarPtr;

// The date is fixed at the last day of a year, so a wait that runs over midnight changes the month
// and year as well.
struct ClockTest : LineTest {
  void at(int hour, int minute, int second, int hundredths) {
    clock.set(DateTime{2026, 12, 31, 4, hour, minute, second, hundredths});
  }
};

// The end is a time of day that wraps at 24 hours: 23:59:58.50 plus 5 seconds is 00:00:03.50. The
// longest time-out, 65535 seconds, is 18:12:15, less than a day, so one wrap is enough.
TEST_F(ClockTest, DeadlinesEndAfterTheFullTimeOut) {
  struct Case {
    int h, m, s, hs;
    uint16_t timeout;
    TimeOfDay end;
  } cases[] = {
      {23, 59, 58, 50, 5, {0, 0, 3, 50}},
      {10, 15, 59, 90, 3, {10, 16, 2, 90}},
      {23, 0, 0, 0, 3600, {0, 0, 0, 0}},
      {0, 0, 0, 0, 65535, {18, 12, 15, 0}},
  };
  for (const Case& c : cases) {
    at(c.h, c.m, c.s, c.hs);
    Deadline d = StartDeadline(machine, c.timeout);
    EXPECT_EQ(d.at, c.end) << c.h << ":" << c.m;
    // Widened before the multiplication, as 65535 seconds in microseconds do not fit in 32 bits.
    uint64_t full = uint64_t(c.timeout) * 1'000'000;
    clock.advanceMicros(full - 10'000);
    EXPECT_FALSE(DeadlinePassed(machine, d)) << "one hundredth early, " << c.h << ":" << c.m;
    clock.advanceMicros(10'000);
    EXPECT_TRUE(DeadlinePassed(machine, d)) << c.h << ":" << c.m;
  }
}

TEST_F(ClockTest, NextDayDeadlineWaitsForMidnight) {
  at(23, 59, 58, 50);
  Deadline d = StartDeadline(machine, 5);
  clock.advanceMicros(1'000'000);  // 23:59:59.50 is "later" than 00:00:03.50 only on paper
  EXPECT_FALSE(DeadlinePassed(machine, d));
  clock.advanceMicros(3'000'000);
  EXPECT_FALSE(DeadlinePassed(machine, d));
  clock.advanceMicros(1'000'000);
  EXPECT_TRUE(DeadlinePassed(machine, d));
}

// The end is 23:59:55, and the first look at 00:00:01 has a smaller time of day. Comparing times
// alone would go on waiting for most of a day.
TEST_F(ClockTest, MidnightGoingByUnseenStillEndsTheWait) {
  at(23, 59, 50, 0);
  Deadline d = StartDeadline(machine, 5);
  clock.advanceMicros(11'000'000);  // first look at 00:00:01
  EXPECT_TRUE(DeadlinePassed(machine, d));
}

TEST_F(ClockTest, CounterOfOneReachesZeroAndStays) {
  InstallTimers(timers);
  SetTimer(timers, 0, 1);  // timer 0 is timer 1
  SetTimer(timers, 2, kTicksPerFiveMinutes);
  uint32_t t = 99;
  ReadTimer(timers, 1, t);
  EXPECT_EQ(t, 1u);
  clock.advanceTicks(1);
  run(1);
  ReadTimer(timers, 1, t);
  EXPECT_EQ(t, 0u);
  clock.advanceTicks(5);
  run(8);
  ReadTimer(timers, 0, t);
  EXPECT_EQ(t, 0u);
  // One tick and then five have gone by, so this timer is down by 6 while timer 1 stopped at 0
  // instead of wrapping.
  ReadTimer(timers, 2, t);
  EXPECT_EQ(t, kTicksPerFiveMinutes - 6);
}

TEST_F(ClockTest, FiveMinutesOfTicks) {
  InstallTimers(timers);
  SetTimer(timers, 2, kTicksPerFiveMinutes);
  SetTimer(timers, 4, 3);
  uint64_t start = micros();
  // Starts at 1 just to enter the loop. Nothing else in the loop moves time, so ReadTimer has to
  // let the machine go on or the loop would not end.
  uint32_t t = 1;
  // The door's idle loop: look at the timer until it reads 0; the idle machine jumps to each tick.
  while (t != 0) ReadTimer(timers, 2, t);
  uint64_t took = micros() - start;
  EXPECT_GE(took, 299'000'000u);
  EXPECT_LE(took, 300'100'000u);
  ReadTimer(timers, 4, t);
  EXPECT_EQ(t, 0u);
}

// A door waiting for its timers sleeps past the ticks between; each tick is still counted and
// runs the timers down when the machine wakes, so a timer reads 0 exactly when the day's count has
// gone on by its ticks, on the manual clock and on the host's.
TEST(TicklessIdleTest, TimersRunOutExactlyWhileTheMachineSleepsPastTicks) {
  vpc::ManualClock manual;
  vpc::HostClock host;
  struct Case {
    const char* what;
    vpc::Clock& clock;
    uint32_t ticks;
  } cases[] = {{"manual clock", manual, kTicksPerFiveMinutes}, {"host clock", host, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vpc::Machine machine{c.clock};
    vpc::PicPair pic{machine};
    vpc::TickGenerator tick{machine, pic};
    CountdownTimers timers{machine};
    InstallTimers(timers);
    SetTimer(timers, 2, c.ticks);
    SetTimer(timers, 4, 3);
    const uint32_t count = machine.read32(vpc::kBiosTickCount);
    const uint64_t start = c.clock.nowMicros(), sleeps = machine.stats().sleeps;
    uint32_t t = 1, other = 1;
    while (t != 0) ReadTimer(timers, 2, t);  // the door's idle loop
    EXPECT_EQ(machine.read32(vpc::kBiosTickCount) - count, c.ticks);
    EXPECT_GE(c.clock.nowMicros() - start, vpc::tickTimeMicros(c.ticks - 1));
    ReadTimer(timers, 4, other);
    EXPECT_EQ(other, 0u);
    EXPECT_LT(machine.stats().sleeps - sleeps, c.ticks / 2) << "woke for ticks nobody waited for";
  }
}

// The 42 shows that a read leaves t alone. Timers 1 to 4 must still read 0, which catches a number
// cut down to fit, such as 17 landing on timer 1 through its low four bits.
TEST_F(ClockTest, TimerNumbersAboveFourNameNoTimer) {
  InstallTimers(timers);
  for (uint16_t n : {5, 17, 0xFFFF}) {
    SetTimer(timers, n, 1000);
    uint32_t t = 42;
    ReadTimer(timers, n, t);
    EXPECT_EQ(t, 42u) << n;
  }
  for (uint16_t n = 1; n <= 4; ++n) {
    uint32_t t = 42;
    ReadTimer(timers, n, t);
    EXPECT_EQ(t, 0u) << n;
  }
}

TEST_F(ClockTest, TickHandlerChainsAndUnhooks) {
  int previousCalls = 0;
  FarPtr previous = machine.registerHandler("earlier 1c", [&](vpc::Regs&) { ++previousCalls; });
  machine.setVector(vpc::kUserTickVector, previous);
  InstallTimers(timers);
  // Installing twice must not record our own handler as the previous one, or the chain would call
  // itself.
  InstallTimers(timers);
  EXPECT_EQ(machine.getVector(vpc::kUserTickVector), timers.handlerEntry());
  EXPECT_EQ(timers.previousHandler(), previous);
  SetTimer(timers, 3, 10);
  clock.advanceTicks(4);
  run(16);
  EXPECT_EQ(previousCalls, 4);
  uint32_t t = 0;
  ReadTimer(timers, 3, t);
  EXPECT_EQ(t, 6u);
  RemoveTimers(timers);
  EXPECT_EQ(machine.getVector(vpc::kUserTickVector), previous);
  clock.advanceTicks(2);
  run(8);
  ReadTimer(timers, 3, t);
  EXPECT_EQ(t, 6u) << "unhooked timers stand still";
  // Reinstalled, the counters go on from their values.
  InstallTimers(timers);
  FarPtr later = machine.registerHandler("later 1c", [&](vpc::Regs&) {});
  machine.setVector(vpc::kUserTickVector, later);
  RemoveTimers(timers);
  EXPECT_EQ(machine.getVector(vpc::kUserTickVector), later) << "someone hooked after us keeps the vector";
}

// Sunday comes out as 7, where the clock's own weekday for it is 0; the other days keep their
// number.
TEST_F(ClockTest, GetDate) {
  struct Case {
    DateTime when;
    uint8_t weekday;
  } cases[] = {{{2026, 12, 20, 0, 9, 0, 0, 0}, 7}, {{2026, 12, 21, 1, 9, 0, 0, 0}, 1}, {{2027, 1, 2, 6, 9, 0, 0, 0}, 6}};
  for (const Case& c : cases) {
    clock.set(c.when);
    uint8_t weekday = 0, month = 0, day = 0;
    uint16_t year = 0;
    GetDate(machine, weekday, month, day, year);
    EXPECT_EQ(weekday, c.weekday);
    EXPECT_EQ(month, c.when.month);
    EXPECT_EQ(day, c.when.day);
    EXPECT_EQ(year, c.when.year);
  }
}

// Style picks dashes (1), slashes (2), the full month name (3) or, for other values, the short
// name. Orders 0 and 2 put the month first, 1 and 3 the day; 0 and 1 write the year in full, 2 and
// 3 its last two digits.
TEST(FormatDateTest, StylesAndOrders) {
  struct Case {
    uint16_t day, month, year, style, order;
    const char* text;
  } cases[] = {
      {21, 12, 2026, 2, 2, "12/21/26"},
      {21, 12, 2026, 1, 1, "21-12-2026"},
      {21, 12, 2026, 3, 0, "December 21, 2026"},
      {21, 12, 2026, 0, 3, "21 Dec 26"},
      {5, 3, 2005, 3, 1, "5 March 2005"},
      {5, 3, 2005, 1, 2, "03-05-05"},
      {5, 3, 2005, 1, 0, "03-05-2005"},
      {5, 3, 2005, 2, 3, "05/03/05"},
      {5, 3, 2005, 4, 2, "Mar 5, 05"},
      {9, 9, 32767, 3, 0, "September 9, 32767"},
      {1, 1, 7, 1, 0, "01-01-7"},
      {1, 1, 7, 1, 2, "01-01-07"},
      {31, 2, 2026, 0x0103, 0x0109, "31 February 26"},  // only the low bytes count; any order above 2 is 3
  };
  for (const Case& c : cases) {
    char text[25];
    std::memset(text, 'x', sizeof text);
    uint8_t status = 0;
    FormatDate(c.day, c.month, c.year, c.style, c.order, text, status);
    EXPECT_EQ(status, kFormatDateDone);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(text[24], '\0') << "the first 25 bytes are cleared";
  }
}

// Accepted are months 1 to 12, days 1 to 31 and years 1 to 32767. The day is not checked against
// its month, as the 31 February case above shows.
TEST(FormatDateTest, InvalidDatesLeaveTheText) {
  struct Case {
    uint16_t day, month, year;
  } cases[] = {{1, 13, 2026}, {0, 1, 2026}, {32, 1, 2026}, {1, 0, 2026}, {1, 1, 0}, {1, 1, 32768}, {1, 1, 0xFFFF}};
  for (const Case& c : cases) {
    char text[25] = "unchanged";
    uint8_t status = 0;
    FormatDate(c.day, c.month, c.year, 1, 0, text, status);
    EXPECT_EQ(status, kFormatDateInvalid) << c.day << "." << c.month << "." << c.year;
    EXPECT_STREQ(text, "unchanged");
  }
  // "01-01-2026" has 10 characters and needs an eleventh byte for its NUL.
  char small[10] = "small";
  uint8_t status = 0;
  FormatDate(1, 1, 2026, 1, 0, small, status);
  EXPECT_EQ(status, kFormatDateInvalid) << "a text too small for the date is refused";
  EXPECT_STREQ(small, "small");
}

}  // namespace
}  // namespace mv::test
