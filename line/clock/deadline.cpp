#include "line/clock/deadline.h"

#include "platform/machine/machine.h"

namespace mv {

namespace {
constexpr uint32_t kSecondsPerDay = 24 * 3600;
uint32_t HundredthsOfDay(const TimeOfDay& t) { return ((uint32_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths; }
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
  const bool passed = d.nextDay ? d.passedMidnight && now >= d.at : d.passedMidnight || now >= d.at;
  if (!passed) {
    // The wait goes on until then, unless a byte comes first: the machine need not wake before.
    int64_t left = int64_t(HundredthsOfDay(d.at)) - int64_t(HundredthsOfDay(now));
    if (d.nextDay && !d.passedMidnight) left += int64_t(kSecondsPerDay) * 100;
    const uint64_t now = m.nowMicros();
    if (left > 0) m.wakeAt(now + uint64_t(left) * 10000 - m.clock().microsIntoHundredth(now));
  }
  return passed;
}

}  // namespace mv
