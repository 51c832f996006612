#include "line/text/find_text.h"

#include "line/text/text_buffer.h"

namespace mv {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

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
  bool exact = mode == kFindExact;
  // An empty pattern still needs a character of the text at its column.
  std::size_t span = patternLen > 0 ? patternLen : 1;
  for (std::size_t col = std::size_t(start); col + span - 1 <= textLen; ++col) {
    std::size_t k = 0;
    for (; k < patternLen; ++k) {
      char a = text[col - 1 + k], b = pattern[k];
      if (exact ? a != b : fold(a) != fold(b)) break;
    }
    if (k == patternLen) {
      status = FindStatus::kFound;
      position = uint16_t(col);
      return;
    }
  }
  status = FindStatus::kNotFound;
  position = 0;
}

}  // namespace mv
