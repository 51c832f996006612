#include "tools/mvscan/description_text.h"

#include <algorithm>

namespace mv::scan {

namespace {
constexpr char kEscape = '\x1B';
constexpr char kDelete = '\x7F';
// An ANSI control sequence ends at its final byte, 40h to 7Eh; parameters and intermediates lie
// below it.
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
}  // namespace

std::string CardDescription(std::string_view raw) {
  std::string out;
  // Grown once, where the text will not fit in the string itself.
  if (raw.size() >= sizeof(std::string)) out.reserve(std::min(raw.size(), kCardTextWidth));
  bool blank = false;  // a blank is owed before the next character
  for (size_t i = 0; i < raw.size() && out.size() < kCardTextWidth; ++i) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == kEscape && i + 1 < raw.size() && raw[i + 1] == '[') {
      i += 2;
      while (i < raw.size() && !IsFinalByte(static_cast<unsigned char>(raw[i]))) ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (c < 0x20 || c == kDelete) continue;
    if (blank) {
      out += ' ';
      blank = false;
      if (out.size() == kCardTextWidth) break;
    }
    out += char(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace mv::scan
