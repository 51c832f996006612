/*
 * Turns integers and reals into text by working on strings of decimal digits instead of on the
 * binary value. Both entry points clamp the digit count, then build the number from a sign, a
 * whole part and a fraction or cents. A whole number asked for in scientific form is passed on to
 * the real formatter, which alone knows that notation. The real formatter first takes 15 rounded
 * digits and an exponent, and the exponent decides between fixed and scientific.
 */
#include "platform/runtime/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vpc {

namespace {

constexpr int kSignificantDigits = 15;
// Fixed notation covers decimal exponents -15 to 14 (magnitudes 1e-15 up to below 1e15).
constexpr int kLowestFixedExponent = -15;
constexpr int kHighestFixedExponent = 14;

void padRight(std::string& digits, std::size_t count) {
  if (digits.size() < count) digits.append(count - digits.size(), '0');
}

void padLeft(std::string& digits, std::size_t count) {
  if (digits.size() < count) digits.insert(0, count - digits.size(), '0');
}

void stripTrailingZeros(std::string& digits) {
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

std::string grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The digits still to come decide the comma, so 1234567 gets one before the 2 and one before
    // the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool allZeros(const std::string& digits) {
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
}

// The 15 significant digits of |value| (rounded to nearest) and the decimal exponent of the
// first of them. Cutting decimals from these digits, not from the binary value, keeps 2.8 from
// being cut to 2.7 because its nearest double lies just below it.
void significantDigits(double value, std::string& digits, int& exponent) {
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                              std::chars_format::scientific, kSignificantDigits - 1);
  std::string text(buffer, result.ptr);
  std::size_t e = text.find('e');
  // Skips the point at index 1: "2.80000000000000e+00" gives "28" and thirteen zeros, with
  // exponent 0.
  digits = text.substr(0, 1) + text.substr(2, e - 2);
  // Read after rounding, so 9.999999999999999 arrives here as 1.00000000000000e+01 and has
  // exponent 1.
  exponent = std::atoi(text.c_str() + e + 1);
}

std::string scientific(bool negative, const std::string& digits, int exponent, int count,
                       bool plain) {
  // Only 14 digits follow the first, so a count of 15 gets its last place from the padding. Digits
  // are cut, not rounded: 1234.5 with count 2 gives 1.23E+003.
  std::string further = digits.substr(1, std::size_t(std::min(count, kSignificantDigits - 1)));
  padRight(further, std::size_t(count));
  if (plain) stripTrailingZeros(further);
  std::string out = negative ? "-" : "";
  out += digits[0];
  if (!further.empty()) out += "." + further;
  out += exponent < 0 ? "E-" : "E+";
  std::string power = std::to_string(std::abs(exponent));
  padLeft(power, 3);
  return out + power;
}

}  // namespace

std::string formatWhole(int32_t value, int digits, uint16_t options) {
  if (options & kNumberScientific) return formatReal(double(value), digits, options);
  std::size_t count = std::size_t(std::clamp(digits, 0, kMaxNumberDigits));
  bool money = options & kNumberMoney;
  bool plain = options & kNumberPlain;
  // Widened to 64 bits first, because the lowest int32_t has no positive counterpart in 32 bits.
  std::string all = std::to_string(std::llabs(int64_t(value)));
  if (!plain) padLeft(all, count);
  std::string whole = all, cents;
  if (money) {
    // Three digits leave at least one before the cents, even in plain form: 5 becomes "005" and
    // then 0.05.
    padLeft(all, 3);
    whole = all.substr(0, all.size() - 2);
    cents = all.substr(all.size() - 2);
  }
  if (options & kNumberSeparators) whole = grouped(whole);
  std::string out = value < 0 ? "-" : "";
  if (money && !plain) out += '$';
  out += whole;
  if (money) out += "." + cents;
  return out;
}

std::string formatReal(double value, int digits, uint16_t options) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  int count = std::clamp(digits, 0, kMaxNumberDigits);
  bool plain = options & kNumberPlain;
  bool negative = std::signbit(value) && value != 0.0;
  std::string significant;
  int exponent = 0;
  significantDigits(value, significant, exponent);
  bool sci = (options & kNumberScientific) ||
             (value != 0.0 && (exponent < kLowestFixedExponent || exponent > kHighestFixedExponent));
  if (sci) return scientific(negative, significant, exponent, count, plain);

  bool money = options & kNumberMoney;
  if (money) count = 2;
  std::string whole, fraction;
  if (exponent >= 0) {
    // The exponent is at most 14 here, so the 15 digits always reach the end of the whole part.
    whole = significant.substr(0, std::size_t(exponent) + 1);
    fraction = significant.substr(std::size_t(exponent) + 1);
  } else {
    whole = "0";
    // For 0.05 the exponent is -2, so one zero goes before the digits and the fraction starts
    // "05".
    fraction = std::string(std::size_t(-exponent - 1), '0') + significant;
  }
  fraction.resize(std::min(fraction.size(), std::size_t(count)));
  padRight(fraction, std::size_t(count));
  if (plain) stripTrailingZeros(fraction);
  // A negative number whose shown digits are all zero is shown as zero.
  if (allZeros(whole) && allZeros(fraction)) negative = false;
  if (options & kNumberSeparators) whole = grouped(whole);
  std::string out = negative ? "-" : "";
  if (money && !plain) out += '$';
  out += whole;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

}  // namespace vpc
