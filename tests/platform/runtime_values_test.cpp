/*
 * Pins down how runtime values are stored, parsed, compared and printed. Most checks are tables,
 * where one row is one input with its expected result, and a failing row prints its input. The
 * storing and text functions report or absorb bad input instead of failing: numbers saturate,
 * texts are cut to fit, and unreadable text counts as zero. The formatting tables fix the exact
 * output strings for each mix of digits and option bits.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "platform/runtime/number_format.h"
#include "platform/runtime/values.h"

namespace vpc {
namespace {

TEST(StoreNumber, RoundsTowardMinusInfinityAndSaturates) {
  // The 16-bit result is the low half of the saturated 32-bit one, not a saturation of its own. So
  // 3e12 becomes 0x7FFFFFFF, whose low half 0xFFFF reads as -1, and -3e12 becomes 0x80000000 with
  // low half 0. 40000 wraps to 40000 - 65536 = -25536.
  struct Case { double value; int32_t whole; int16_t shortValue; };
  const Case cases[] = {
      {2.99, 2, 2},
      {-2.01, -3, -3},
      {-0.5, -1, -1},
      {0.0, 0, 0},
      {2147483647.9, 2147483647, -1},
      {3e12, 2147483647, -1},
      {-3e12, std::numeric_limits<int32_t>::min(), 0},
      {65537.0, 65537, 1},          // the low half
      {40000.0, 40000, -25536},
      {std::numeric_limits<double>::infinity(), 2147483647, -1},
      {std::nan(""), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storeLong(c.value), c.whole) << "value " << c.value;
    EXPECT_EQ(storeInt(c.value), c.shortValue) << "value " << c.value;
  }
}

TEST(TextToNumber, LongestLeadingNumber) {
  // Parsing stops at the first character that can't extend the number. In "2e" the exponent has no
  // digits, so the 2 alone counts, and "1.2.3" ends before its second point. Too large a value
  // gives the largest double, not infinity, and a tiny one gives 0.
  const std::pair<std::string, double> cases[] = {
      {"12", 12}, {"12.5x", 12.5}, {"1.", 1}, {".25", 0.25}, {".", 0}, {"", 0}, {"e3", 0},
      {"2e3", 2000}, {"2e", 2}, {"1.2.3", 1.2}, {"1e400", std::numeric_limits<double>::max()},
      {"0." + std::string(400, '0') + "1", 0},
  };
  for (const auto& [text, want] : cases) EXPECT_DOUBLE_EQ(textToNumber(text), want) << text;
}

TEST(AssignText, CutSoThatTheNulFits) {
  // Six bytes hold five characters and the NUL. The result is false when the text had to be cut,
  // though the part that fits is still stored.
  std::array<char, 6> field;
  field.fill('#');
  EXPECT_FALSE(assignText(field, "abcdefgh"));
  EXPECT_EQ(std::string(field.data(), 6), std::string("abcde\0", 6));
  EXPECT_TRUE(assignText(field, "ab"));
  EXPECT_EQ(textView(field), "ab");
  // Two characters are there and four more would make six, so the last one is dropped.
  EXPECT_FALSE(appendText(field, "cdef"));
  EXPECT_EQ(textView(field), "abcde");
  // An empty field has no room even for the NUL, so nothing may be written.
  std::span<char> none;
  EXPECT_FALSE(assignText(none, "x"));
  // A text cut into itself.
  std::array<char, 10> self{'a', 'b', 'c', 'd', 'e', 0};
  // Source and target overlap by one byte. A plain front-to-back copy would read bytes it had just
  // overwritten and fill the field with 'a'.
  assignText(std::span(self).subspan(1), textView(self));
  EXPECT_EQ(textView(self), "aabcde");
}

TEST(TextConditions, CaseBlindOverAtMost79Characters) {
  struct Case { std::string a, b; bool equal, aContainsB; };
  // Exactly as long as the part that is compared, so whatever follows these 79 characters must
  // have no effect.
  const std::string long79(79, 'x');
  const Case cases[] = {
      {"Games", "gAMES", true, true},
      {"Games", "Game", false, true},
      {"\xE4", "\xC4", false, false},                 // only A-Z fold
      {"[", "{", false, false},                       // and nothing else near them
      {long79 + "a", long79 + "b", true, true},       // the 80th character does not count
      {"", "", true, true},
      {"abc", "", false, true},
      {long79 + "yz", "yz", false, false},            // beyond 79 in the whole
      {"Dos Games", "S gA", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textEquals(c.a, c.b), c.equal) << '"' << c.a << "\" = \"" << c.b << '"';
    EXPECT_EQ(textContains(c.a, c.b), c.aContainsB) << '"' << c.a << "\" contains \"" << c.b << '"';
    // The same question with its arguments swapped, so it must agree with textContains for each
    // row.
    EXPECT_EQ(textIsContainedIn(c.b, c.a), c.aContainsB) << '"' << c.b << "\" in \"" << c.a << '"';
  }
  EXPECT_TRUE(compareTexts("abc", Relation::kLess, "abd"));
  EXPECT_FALSE(compareTexts("abc", Relation::kLess, "ABC"));  // ordering acts as not-equal
  EXPECT_TRUE(compareTexts("b", Relation::kGreaterOrEqual, "a"));
  EXPECT_TRUE(compareNumbers(2, Relation::kLessOrEqual, 2.0));
  EXPECT_FALSE(compareNumbers(3, Relation::kLess, 2));
}

// ------------------------------------------------------------------------------------------

TEST(FormatWhole, Table) {
  // The digits are a minimum, filled with zeros after the sign. Money takes the value as
  // hundredths, so 1234 is $12.34, and plain drops both the dollar sign and the zero filling. The
  // smallest int32_t is in the table because its magnitude, 2147483648, doesn't fit the type.
  struct Case { int32_t value; int digits; uint16_t options; std::string want; };
  const Case cases[] = {
      {5, 2, 0, "05"},
      {5, 1, 0, "5"},
      {0, 0, 0, "0"},
      {-7, 3, 0, "-007"},
      {123456, 1, 0, "123456"},
      {5, 2, kNumberPlaced, "05"},
      {1234567, 0, kNumberSeparators, "1,234,567"},
      {-123, 0, kNumberSeparators, "-123"},
      {std::numeric_limits<int32_t>::min(), 0, kNumberSeparators, "-2,147,483,648"},
      {1234, 0, kNumberMoney, "$12.34"},
      {5, 0, kNumberMoney, "$0.05"},
      {-123456, 0, kNumberMoney | kNumberSeparators, "-$1,234.56"},
      {1234, 0, kNumberMoney | kNumberPlain, "12.34"},
      {5, 4, kNumberPlain, "5"},
      {1234, 2, kNumberScientific, "1.23E+003"},
      {-1234, 2, kNumberScientific | kNumberMoney | kNumberSeparators, "-1.23E+003"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatWhole(c.value, c.digits, c.options), c.want)
        << "value " << c.value << " digits " << c.digits << " options " << c.options;
}

TEST(FormatReal, Table) {
  // A value is first brought to 15 significant digits and then cut at the wanted decimals. That is
  // why 2.8 keeps its 8 while 2.79 becomes 2.7. 999999999999999.9 rounds up to 1e15 in the first
  // step and so moves to scientific form. Money shows two decimals whatever the digits say, unless
  // plain trims them.
  struct Case { double value; int digits; uint16_t options; std::string want; };
  const Case cases[] = {
      {2.79, 1, kNumberPlaced, "2.7"},            // cut, not rounded
      {2.8, 1, 0, "2.8"},                         // though its double lies below 2.8
      {2.79, 0, 0, "2"},
      {2.5, 3, 0, "2.500"},
      {0.0, 1, 0, "0.0"},
      {-0.04, 1, 0, "0.0"},                       // nothing left to be negative
      {-2.79, 1, 0, "-2.7"},
      {0.125, 2, 0, "0.12"},
      {1234567.891, 2, kNumberSeparators, "1,234,567.89"},
      {1234.5, 0, kNumberMoney, "$1234.50"},
      {-1234.567, 5, kNumberMoney | kNumberSeparators, "-$1,234.56"},
      {2.5, 4, kNumberPlain, "2.5"},
      {2.0, 4, kNumberPlain, "2"},
      {12.5, 0, kNumberMoney | kNumberPlain, "12.5"},
      {123456789012345.6, 2, 0, "123456789012346.00"},  // 15 significant digits
      {1e15, 2, 0, "1.00E+015"},
      {999999999999999.9, 1, 0, "1.0E+015"},
      {1e-15, 15, 0, "0.000000000000001"},
      {1e-16, 2, 0, "1.00E-016"},
      {-1.5e-300, 3, 0, "-1.500E-300"},
      {1234.5678, 3, kNumberScientific, "1.234E+003"},
      {0.0, 2, kNumberScientific, "0.00E+000"},
      {1234.5, 0, kNumberScientific, "1E+003"},
      {1234.5, 5, kNumberScientific | kNumberPlain, "1.2345E+003"},
      {1.0 / 3, 20, 0, "0.333333333333333"},     // at most 15 digits
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatReal(c.value, c.digits, c.options), c.want)
        << "value " << c.value << " digits " << c.digits << " options " << c.options;
  // Neither value has digits to cut, so both are printed as words before any option applies.
  EXPECT_EQ(formatReal(std::numeric_limits<double>::infinity(), 1, 0), "Inf");
  EXPECT_EQ(formatReal(std::nan(""), 1, 0), "NaN");
}

}  // namespace
}  // namespace vpc
