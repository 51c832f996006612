#pragma once
// The kit's number formatter: the text a number is shown or written as, given a digit count and
// option bits. Whole numbers and reals follow different rules for the digit count.
#include <cstdint>
#include <string>

namespace vpc {

// Option bits of the formatter.
enum NumberOption : uint16_t {
  kNumberPlaced = 2,        // leaves the text alone; the caller uses it to place the number
  kNumberSeparators = 4,    // "," between groups of three digits before the point
  kNumberMoney = 8,         // "$" after any "-", and two decimals
  kNumberScientific = 16,   // d.dddE+nnn, without money sign or separators
  kNumberPlain = 32,        // no minimum digit count, no trailing zeros, no money sign
};

constexpr int kMaxNumberDigits = 15;

// A 16- or 32-bit integer: at least `digits` digits (leading zeros fill up). As money, the last
// two digits are the cents.
std::string formatWhole(int32_t value, int digits, uint16_t options);

// A real: at most 15 significant digits, fixed notation for magnitudes from 1e-15 up to below
// 1e15 and scientific beyond; the decimals are cut (never rounded) to `digits` and padded with
// zeros; no point when `digits` is 0.
std::string formatReal(double value, int digits, uint16_t options);

}  // namespace vpc
