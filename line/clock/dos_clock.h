#pragma once
// The DOS clock (interrupt 21h functions 2Ah and 2Ch): the one place the programs and their
// libraries read the date and the time of day.
#include <compare>
#include <cstdint>

namespace vpc {
class Machine;
}

namespace mv {

struct DosDate {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1;
  uint8_t weekday = 0;  // as DOS gives it: 0 = Sunday .. 6 = Saturday
};

struct TimeOfDay {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
  friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;  // field by field
};

// DOS function 2Ah.
DosDate ReadDate(vpc::Machine& m);
// DOS function 2Ch.
TimeOfDay ReadTimeOfDay(vpc::Machine& m);

}  // namespace mv
