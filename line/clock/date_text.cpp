/*
 * Reads today's date with the weekday renumbered, and separately formats a given date as text.
 * FormatDate tests its whole input before it touches the buffer, then settles field order and year
 * length, and last builds a numeric or a named form.
 */
#include "line/clock/date_text.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "line/clock/dos_clock.h"

namespace mv {

namespace {
constexpr uint8_t kDosSunday = 0;
constexpr uint8_t kSunday = 7;

enum DateStyle : uint8_t { kStyleDashes = 1, kStyleSlashes = 2, kStyleLongNames = 3 };
enum DateOrder : uint8_t { kMonthDayYear = 0, kDayMonthYear = 1, kMonthDayShortYear = 2, kDayMonthShortYear = 3 };

// The trailing space is part of the text: it parts the name from the day or year that follows.
constexpr std::array<const char*, 12> kLongMonths = {"January ", "February ", "March ",     "April ",
                                                     "May ",     "June ",     "July ",      "August ",
                                                     "September ", "October ", "November ", "December "};
constexpr std::array<const char*, 12> kShortMonths = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                                      "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};

std::string twoDigits(unsigned v) {
  char b[3] = {char('0' + v / 10 % 10), char('0' + v % 10), 0};
  return b;
}
}  // namespace

void GetDate(vpc::Machine& m, uint8_t& weekday, uint8_t& month, uint8_t& day, uint16_t& year) {
  const DosDate date = ReadDate(m);
  year = date.year;
  month = date.month;
  day = date.day;
  // DOS numbers Monday to Saturday 1 to 6 already, so only Sunday moves, from 0 to 7.
  weekday = date.weekday == kDosSunday ? kSunday : date.weekday;
}

void FormatDate(uint16_t day, uint16_t month, uint16_t year, uint16_t style, uint16_t order,
                std::span<char> text, uint8_t& status) {
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1 || year > 32767 ||
      text.size() < kDateTextSize) {
    status = kFormatDateInvalid;
    return;
  }
  std::memset(text.data(), 0, kDateTextSize);
  uint8_t s = uint8_t(style), o = uint8_t(order);
  // Higher orders fold into the last one, so order 9 acts as 3.
  if (o > kDayMonthShortYear) o = kDayMonthShortYear;
  bool fullYear = o == kMonthDayYear || o == kDayMonthYear;
  bool monthFirst = o == kMonthDayYear || o == kMonthDayShortYear;
  // The short year keeps its leading zero, 2005 giving "05", while a full year is not padded.
  std::string y = fullYear ? std::to_string(year) : twoDigits(year % 100);
  std::string out;
  if (s == kStyleDashes || s == kStyleSlashes) {
    const char* sep = s == kStyleDashes ? "-" : "/";
    std::string dd = twoDigits(day), mm = twoDigits(month);
    // 3 September 2021 with dashes and order 0 gives "09-03-2021"; with slashes and order 3 it
    // gives "03/09/21".
    out = (monthFirst ? mm : dd) + sep + (monthFirst ? dd : mm) + sep + y;
  } else {
    std::string name = (s == kStyleLongNames ? kLongMonths : kShortMonths)[month - 1];
    std::string d = std::to_string(day);
    // The same date gives "September 3, 2021" or "3 Sep 21": the day is not padded here, and the
    // comma appears only with the month first.
    out = monthFirst ? name + d + ", " + y : d + " " + name + y;
  }
  std::memcpy(text.data(), out.data(), out.size());  // at most 19 characters: the NUL stays
  status = kFormatDateDone;
}

}  // namespace mv
