#pragma once
// Today's date from DOS and the date as text for the session log.
#include <cstdint>
#include <span>

namespace vpc {
class Machine;
}

namespace mv {

enum FormatDateStatus : uint8_t {
  kFormatDateDone = 1,
  kFormatDateInvalid = 2,
};

// Bytes FormatDate clears and needs: the longest text ("September 21, 32767") fits with room.
constexpr size_t kDateTextSize = 25;

// DOS function 2Ah; weekday 1 = Monday ... 7 = Sunday.
void GetDate(vpc::Machine& m, uint8_t& weekday, uint8_t& month, uint8_t& day, uint16_t& year);

// Style (low byte): 1 numeric with "-", 2 numeric with "/", 3 long month names, other short ones.
// Order (low byte): 0 month first with the full year, 1 day first with the full year, 2 month first
// with two year digits, any other day first with two year digits.
// Day 1-31, month 1-12 and year 1-32767, else status 2 and the text untouched; a text smaller than
// kDateTextSize bytes is refused the same way.
void FormatDate(uint16_t day, uint16_t month, uint16_t year, uint16_t style, uint16_t order,
                std::span<char> text, uint8_t& status);

}  // namespace mv
