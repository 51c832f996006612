#pragma once
// Second-granular deadlines on the DOS clock (function 2Ch) that bound every wait on the line.
#include <cstdint>

#include "line/clock/dos_clock.h"

namespace mv {

// The time of day at which a wait ends. One lives in each waiting operation.
struct Deadline {
  TimeOfDay at;
  bool nextDay = false;          // the time-out reaches past midnight
  TimeOfDay lastSeen;            // the clock at the last look, to notice midnight going by
  bool passedMidnight = false;
};

// Reads the clock and adds the time-out; the hundredths are those of the start.
Deadline StartDeadline(vpc::Machine& m, uint16_t timeoutSeconds);

// True once the clock shows the deadline or later. A deadline in the next day is reached only
// after midnight; a deadline in the start's day counts as passed once midnight has gone by,
// however rarely the clock is looked at.
bool DeadlinePassed(vpc::Machine& m, Deadline& d);

}  // namespace mv
