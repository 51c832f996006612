#include "line/text/find_text.h"

#include <array>
#include <cstdint>

#include "line/text/text_buffer.h"

namespace mv {

namespace {

// A-Z and a-z as one; every other byte as itself.
constexpr std::array<uint8_t, 256> kFolded = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return t;
}();

struct Exact {
  uint8_t operator()(char c) const { return uint8_t(c); }
};
struct Folded {
  uint8_t operator()(char c) const { return kFolded[uint8_t(c)]; }
};

// The first column from `start` where the pattern begins and lies wholly within the text; 0 if none.
template <typename Fold>
std::size_t firstMatch(const char* text, std::size_t textLen, const char* pattern, std::size_t patternLen,
                       std::size_t start, Fold fold) {
  const uint8_t first = fold(pattern[0]);
  for (std::size_t col = start; col + patternLen - 1 <= textLen; ++col) {
    if (fold(text[col - 1]) != first) continue;
    std::size_t k = 1;
    while (k < patternLen && fold(text[col - 1 + k]) == fold(pattern[k])) ++k;
    if (k == patternLen) return col;
  }
  return 0;
}

}  // namespace

void FindText(std::span<const char> text, uint16_t startColumn, std::span<const char> pattern,
              uint8_t mode, FindStatus& status, uint16_t& position) {
  // The start column is taken as a signed byte: 128-255 are negative, 256 is 0.
  int start = int8_t(uint8_t(startColumn & 0xFF));
  if (start <= 0) {
    status = FindStatus::kBadStartColumn;
    return;
  }
  std::size_t textLen = textbuf::length(text);
  std::size_t patternLen = textbuf::length(pattern);
  std::size_t col = 0;
  if (patternLen == 0) {
    // An empty pattern still needs a character of the text at its column.
    col = std::size_t(start) <= textLen ? std::size_t(start) : 0;
  } else if (mode == kFindExact) {
    col = firstMatch(text.data(), textLen, pattern.data(), patternLen, std::size_t(start), Exact{});
  } else {
    col = firstMatch(text.data(), textLen, pattern.data(), patternLen, std::size_t(start), Folded{});
  }
  status = col ? FindStatus::kFound : FindStatus::kNotFound;
  position = uint16_t(col);
}

}  // namespace mv
