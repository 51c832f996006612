#pragma once
// Numbers read out of a text at a column and written into a text at a column.
#include <cstdint>
#include <span>

namespace mv {

// The number written at the column: leading blanks and "$" skipped, "," dropped, digits, "." and
// an exponent taken; no sign ("-" gives 0). Nothing readable, a bad column, or a line end or NUL
// before or at the column gives 0. Integers are stored as the kit stores numbers (rounded toward
// minus infinity, held in the signed 32-bit range, the low half for 16 bits).
void TextToInt(std::span<const char> text, uint16_t column, int16_t& number);
void TextToLong(std::span<const char> text, uint16_t column, int32_t& number);
void TextToDouble(std::span<const char> text, uint16_t column, double& number);

// Bits of the `flags` argument: bit 0 ends the number just before the column instead of starting
// it there; the other bits, doubled, are the formatter's options (separators, money, scientific,
// plain).
enum NumberFlag : uint16_t {
  kNumberEndsBeforeColumn = 1,
};

// The number formatted with `digits` and the flags, written over the text from the column (or
// ending just before it, but not before column 1), the text extended with spaces to reach the
// column. Columns 0 and above 79 write nothing; nothing is written past column 80 or the buffer.
void IntToText(int16_t number, std::span<char> text, uint16_t column, uint16_t digits,
               uint16_t flags);
void LongToText(int32_t number, std::span<char> text, uint16_t column, uint16_t digits,
                uint16_t flags);
void DoubleToText(double number, std::span<char> text, uint16_t column, uint16_t digits,
                  uint16_t flags);

}  // namespace mv
