#pragma once
// The application kit's value and condition rules: how a number is stored into an integer, how a
// text is stored into a fixed field, how texts compare. The programs' own code builds on these so
// that every conversion and comparison behaves the same in all four programs.
//
// Texts are fixed char buffers ending in NUL. A buffer without a NUL ends at its last byte: no
// routine here reads or writes outside the span it is given.
#include <cstdint>
#include <span>
#include <string_view>

namespace vpc {

// Longest text the kit keeps in a variable, and the size of a buffer that holds one.
constexpr std::size_t kMaxTextChars = 80;
constexpr std::size_t kTextBufferSize = kMaxTextChars + 1;
// Characters of each side that count in a text comparison.
constexpr std::size_t kComparedTextChars = 79;

// --- numbers ------------------------------------------------------------------------------

// A number stored into a 32-bit integer: rounded toward minus infinity and held within the
// signed 32-bit range. Not-a-number stores 0.
int32_t storeLong(double value);
// A number stored into a 16-bit integer: the low half of the 32-bit value.
int16_t storeInt(double value);

// The kit's text-to-number conversion: the longest leading decimal number (digits, an optional
// point and decimals, an optional exponent of digits after "e" or "E"; no sign, no blanks).
// Anything that is not a number gives 0; a value too large for a double gives the largest double.
double textToNumber(std::string_view text);

// --- texts --------------------------------------------------------------------------------

// The text in a buffer: the bytes before its first NUL, or the whole buffer if it has none.
std::string_view textView(std::span<const char> buffer);

// A text stored into a field or variable, cut so that its NUL fits. A buffer of size 0 is left
// alone. Returns false when the text was cut.
bool assignText(std::span<char> destination, std::string_view text);
// The text joined to the end of the destination's text, cut so that its NUL fits.
bool appendText(std::span<char> destination, std::string_view text);

// --- conditions ---------------------------------------------------------------------------

// The relational operators of a condition. On texts the ordering tests act as not-equal.
enum class Relation : uint8_t {
  kEqual = 0,
  kNotEqual = 1,
  kLess = 2,
  kLessOrEqual = 3,
  kGreater = 4,
  kGreaterOrEqual = 5,
};

// Equality of two texts ignoring the case of A-Z; only the first 79 characters of each count.
bool textEquals(std::string_view a, std::string_view b);
// Whether `part` occurs in `whole`, A-Z matching a-z; only the first 79 characters of each
// count. An empty part is contained in every text.
bool textContains(std::string_view whole, std::string_view part);
inline bool textIsContainedIn(std::string_view part, std::string_view whole) {
  return textContains(whole, part);
}

bool compareTexts(std::string_view a, Relation relation, std::string_view b);
bool compareNumbers(double a, Relation relation, double b);

}  // namespace vpc
