/*
 * Converts between numbers and the characters at a column of a text. The three readers share one
 * scan that yields a double, and the integer ones narrow it afterwards; the three writers format
 * first and share one routine that lays the characters over the text.
 */
#include "line/text/text_numbers.h"

#include <string>

#include "line/text/text_buffer.h"
#include "platform/runtime/number_format.h"
#include "platform/runtime/values.h"

namespace mv {

namespace {

bool validColumn(uint16_t column) { return column >= 1 && column <= textbuf::kLastColumn; }

double readNumber(std::span<const char> text, uint16_t column) {
  if (!validColumn(column)) return 0.0;
  std::size_t offset = column - 1u;
  // The walk starts at column 1, since a NUL or line break anywhere before the column means the
  // text has already ended there.
  for (std::size_t i = 0; i <= offset; ++i) {
    char c = textbuf::at(text, i);
    if (c == '\0' || c == '\r' || c == '\n') return 0.0;
  }
  std::size_t i = offset;
  while (textbuf::at(text, i) == ' ' || textbuf::at(text, i) == '$') ++i;
  std::string collected;
  // The first character that cannot belong to a number ends it: "$1,250.75 due" collects 1250.75.
  for (;; ++i) {
    char c = textbuf::at(text, i);
    if (c == ',') continue;  // thousands separators
    if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E')
      collected += c;
    else
      break;
  }
  return vpc::textToNumber(collected);
}

void writeNumber(const std::string& formatted, std::span<char> text, uint16_t column,
                 uint16_t flags) {
  if (!validColumn(column)) return;
  std::size_t offset = column - 1u;
  if (!textbuf::extendTo(text, offset)) return;
  std::size_t start = offset;
  // With column 10 and "123", offset 9 gives start 6, so the digits fill columns 7 to 9. The size
  // test keeps the unsigned subtraction from wrapping when the number is too long.
  if (flags & kNumberEndsBeforeColumn) start = formatted.size() >= offset ? 0 : offset - formatted.size();
  for (std::size_t k = 0; k < formatted.size(); ++k) {
    std::size_t at = start + k;
    if (at >= textbuf::kMaxChars || !textbuf::putOver(text, at, formatted[k])) return;
  }
}

// The whole word is shifted, bit 0 included: flags 3 become options 6.
uint16_t options(uint16_t flags) { return uint16_t(flags << 1); }

}  // namespace

void TextToInt(std::span<const char> text, uint16_t column, int16_t& number) {
  number = vpc::storeInt(readNumber(text, column));
}

void TextToLong(std::span<const char> text, uint16_t column, int32_t& number) {
  number = vpc::storeLong(readNumber(text, column));
}

void TextToDouble(std::span<const char> text, uint16_t column, double& number) {
  number = readNumber(text, column);
}

void IntToText(int16_t number, std::span<char> text, uint16_t column, uint16_t digits,
               uint16_t flags) {
  writeNumber(vpc::formatWhole(number, digits, options(flags)), text, column, flags);
}

void LongToText(int32_t number, std::span<char> text, uint16_t column, uint16_t digits,
                uint16_t flags) {
  writeNumber(vpc::formatWhole(number, digits, options(flags)), text, column, flags);
}

void DoubleToText(double number, std::span<char> text, uint16_t column, uint16_t digits,
                  uint16_t flags) {
  writeNumber(vpc::formatReal(number, digits, options(flags)), text, column, flags);
}

}  // namespace mv
