/*
 * Converts numbers and texts under fixed rules that give a defined result for odd input instead of
 * failing. Reals are floored and clamped before they become integers, and text is scanned by hand
 * before the library parses it. The text routines work on a view that ends at the first NUL, and a
 * store keeps room for a new one. Comparisons cut both sides to the same limit and fold case
 * before looking at them.
 */
#include "platform/runtime/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace vpc {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char foldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string_view compared(std::string_view text) {
  return text.substr(0, std::min(text.size(), kComparedTextChars));
}

}  // namespace

int32_t storeLong(double value) {
  if (std::isnan(value)) return 0;
  double floored = std::floor(value);
  // The limits are tested before the cast, since casting a double outside the int32_t range is
  // undefined. Infinities end here too; -2.5 floors to -3.
  if (floored <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (floored >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(floored);
}

int16_t storeInt(double value) {
  // Wraps instead of clamping: 40000 becomes -25536, and 1e10, first held at the 32-bit maximum,
  // becomes -1.
  return int16_t(uint16_t(uint32_t(storeLong(value)) & 0xFFFF));
}

double textToNumber(std::string_view text) {
  // Find the longest prefix of the form digits [. digits] [e|E digits].
  std::size_t i = 0;
  std::size_t intDigits = 0, significantIntDigits = 0, fractionLeadingZeros = 0;
  bool seenNonZero = false;
  while (i < text.size() && isDigit(text[i])) {
    if (text[i] != '0') seenNonZero = true;
    if (seenNonZero) ++significantIntDigits;
    ++intDigits;
    ++i;
  }
  std::size_t fracDigits = 0;
  if (i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    while (j < text.size() && isDigit(text[j])) {
      if (!seenNonZero) {
        if (text[j] == '0') ++fractionLeadingZeros;
        else seenNonZero = true;
      }
      ++fracDigits;
      ++j;
    }
    // A point counts with digits on either side, as in "5." or ".5"; a lone point leaves i at 0
    // and gives 0 below.
    if (intDigits + fracDigits > 0) i = j;
  }
  if (intDigits + fracDigits == 0) return 0.0;
  long exponent = 0;
  // An "e" without a digit right after it is left out of the number, so "5e+3" gives 5.
  if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E') && isDigit(text[i + 1])) {
    std::size_t j = i + 1;
    while (j < text.size() && isDigit(text[j])) {
      // The cap keeps a long run of digits from overflowing; this value only serves the range
      // check below, as from_chars reads the exponent itself.
      exponent = std::min(exponent * 10 + (text[j] - '0'), 100000L);
      ++j;
    }
    i = j;
  }
  // Only the scanned prefix is parsed, because from_chars would also take a minus sign, "inf" or
  // "nan".
  std::string_view number = text.substr(0, i);
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (!seenNonZero) return 0.0;
    // Decimal position of the leading digit tells overflow from underflow.
    long magnitude = significantIntDigits > 0 ? long(significantIntDigits)
                                              : -long(fractionLeadingZeros);
    // "1e400" gives 1 + 400, an overflow; a point followed by 400 zeros and a 1 gives -400, an
    // underflow.
    return magnitude + exponent > 0 ? std::numeric_limits<double>::max() : 0.0;
  }
  if (ec != std::errc()) return 0.0;
  return value;
}

std::string_view textView(std::span<const char> buffer) {
  auto nul = std::find(buffer.begin(), buffer.end(), '\0');
  return std::string_view(buffer.data(), std::size_t(nul - buffer.begin()));
}

bool assignText(std::span<char> destination, std::string_view text) {
  if (destination.empty()) return text.empty();
  std::size_t n = std::min(text.size(), destination.size() - 1);
  // The source may lie inside the destination (a text cut into itself): move, not copy.
  if (n > 0) std::memmove(destination.data(), text.data(), n);
  destination[n] = '\0';
  return n == text.size();
}

bool appendText(std::span<char> destination, std::string_view text) {
  std::size_t length = textView(destination).size();
  // Without a NUL there is no room to append, so nothing is written.
  if (length >= destination.size()) return text.empty();
  return assignText(destination.subspan(length), text);
}

bool textEquals(std::string_view a, std::string_view b) {
  a = compared(a);
  b = compared(b);
  // Lengths are compared after the cut, so texts that differ only beyond the limit are equal.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

bool textContains(std::string_view whole, std::string_view part) {
  whole = compared(whole);
  part = compared(part);
  if (part.size() > whole.size()) return false;
  for (std::size_t start = 0; start + part.size() <= whole.size(); ++start) {
    std::size_t k = 0;
    while (k < part.size() && foldCase(whole[start + k]) == foldCase(part[k])) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

bool compareTexts(std::string_view a, Relation relation, std::string_view b) {
  // Every relation but kEqual lands on not-equal, so kLess holds for "A" and "B" in either order.
  return relation == Relation::kEqual ? textEquals(a, b) : !textEquals(a, b);
}

// With a NaN on either side only kNotEqual holds.
bool compareNumbers(double a, Relation relation, double b) {
  switch (relation) {
    case Relation::kEqual: return a == b;
    case Relation::kNotEqual: return a != b;
    case Relation::kLess: return a < b;
    case Relation::kLessOrEqual: return a <= b;
    case Relation::kGreater: return a > b;
    case Relation::kGreaterOrEqual: return a >= b;
  }
  return false;
}

}  // namespace vpc
