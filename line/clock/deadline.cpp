/*
 * Turns a time-out into a time of day and tests later clock readings against it, the caller's
 * Deadline carrying the midnight state between looks.
 */
#include "line/clock/deadline.h"


namespace mv {

namespace {
constexpr uint32_t kSecondsPerDay = 24 * 3600;
}  // namespace

Deadline StartDeadline(vpc::Machine& m, uint16_t timeoutSeconds) {
  TimeOfDay now = ReadTimeOfDay(m);
  uint32_t sum = uint32_t(now.hour) * 3600 + uint32_t(now.minute) * 60 + now.second + timeoutSeconds;
  Deadline d;
  // 23:59:50 plus 20 seconds sums to 86410, which becomes 00:00:10 on the next day. A 16-bit
  // time-out is under a day, so at most one midnight is crossed.
  d.nextDay = sum >= kSecondsPerDay;
  sum %= kSecondsPerDay;
  d.at = TimeOfDay{uint8_t(sum / 3600), uint8_t(sum / 60 % 60), uint8_t(sum % 60), now.hundredths};
  d.lastSeen = now;
  return d;
}

bool DeadlinePassed(vpc::Machine& m, Deadline& d) {
  TimeOfDay now = ReadTimeOfDay(m);
  if (now < d.lastSeen) d.passedMidnight = true;
  d.lastSeen = now;
  if (d.nextDay) return d.passedMidnight && now >= d.at;
  return d.passedMidnight || now >= d.at;
}

}  // namespace mv
