/*
 * Turns code page 437 bytes into Unicode or UTF-8 and back, with both directions reading the same
 * two tables. Going out, a byte picks its code point by index and appendUtf8 encodes it; coming
 * in, UTF-8 is decoded by hand and each code point is looked up by a linear search. The
 * box-drawing questions are answered separately from one classification of strokes. No state is
 * kept between calls.
 */
#include "platform/charset/cp437.h"

#include <array>

namespace vpc {

namespace {

// Code points of bytes 00h-1Fh (the glyphs the character generator shows for control codes) and
// 7Fh-FFh; 20h-7Eh are ASCII.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by byte minus 7Fh: 80h reads entry 1, 00C7h.
constexpr std::array<char32_t, 129> kHigh = {
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Three bytes are enough because every table entry is below 10000h. 2592h becomes E2h 96h 92h.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// Strokes of the line-drawing block B3h-DAh: up, down.
struct Strokes {
  // dbl describes the vertical stroke only.
  bool up, down, dbl;
};
// Leaves s unset when it returns false, so callers must test the result before reading s. Purely
// horizontal characters and those mixing single and double strokes return false.
bool strokes(uint8_t b, Strokes& s) {
  switch (b) {
    case 0xB3: case 0xB4: case 0xC3: case 0xC5: s = {true, true, false}; return true;
    case 0xBA: case 0xB9: case 0xCC: case 0xCE: s = {true, true, true}; return true;
    case 0xBF: case 0xDA: case 0xC2: s = {false, true, false}; return true;
    case 0xBB: case 0xC9: case 0xCB: s = {false, true, true}; return true;
    case 0xC0: case 0xD9: case 0xC1: s = {true, false, false}; return true;
    case 0xC8: case 0xBC: case 0xCA: s = {true, false, true}; return true;
    default: return false;
  }
}

}  // namespace

char32_t cp437ToUnicode(uint8_t b) {
  if (b < 0x20) return kLow[b];
  if (b < 0x7F) return b;
  return kHigh[b - 0x7F];
}

// Control codes give the fallback, since neither table contains one.
uint8_t unicodeToCp437(char32_t c, uint8_t fallback) {
  if (c >= 0x20 && c < 0x7F) return uint8_t(c);
  for (int b = 0x7F; b <= 0xFF; ++b)
    if (kHigh[b - 0x7F] == c) return uint8_t(b);
  for (int b = 1; b < 0x20; ++b)
    if (kLow[b] == c) return uint8_t(b);
  return fallback;
}

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) appendUtf8(out, cp437ToUnicode(uint8_t(ch)));
  return out;
}

// Writes no NUL; the caller uses the returned length, 1 to 3.
size_t cp437ToUtf8(uint8_t b, char* out) {
  std::string one;
  appendUtf8(one, cp437ToUnicode(b));
  one.copy(out, one.size());
  return one.size();
}

std::string utf8ToCp437(std::string_view in, uint8_t fallback) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    uint8_t b = uint8_t(in[i]);
    char32_t c;
    size_t n;
    if (b < 0x80) { c = b; n = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
    else { out.push_back(char(fallback)); ++i; continue; }
    // A sequence running past the end gives one fallback and finishes the conversion. Nothing is
    // carried into the next call, so a sequence split between two calls is not joined.
    if (i + n > in.size()) { out.push_back(char(fallback)); break; }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      uint8_t t = uint8_t(in[i + k]);
      if ((t & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (t & 0x3F);
    }
    // Only the lead byte is consumed, so decoding resumes at the byte after it: E2h 41h 42h gives
    // the fallback, then "AB".
    if (!ok) { out.push_back(char(fallback)); ++i; continue; }
    // Values below 80h bypass the lookup, which would turn CR or ESC into the fallback.
    out.push_back(char(c < 0x80 ? uint8_t(c) : unicodeToCp437(c, fallback)));
    i += n;
  }
  return out;
}

bool boxConnectsDown(uint8_t b) {
  Strokes s;
  return strokes(b, s) && s.down;
}

bool boxConnectsUp(uint8_t b) {
  Strokes s;
  return strokes(b, s) && s.up;
}

// Ignores direction: C0h, which only goes up, still gives B3h. boxConnectsDown tells whether a
// stroke leads down at all.
uint8_t boxVerticalFor(uint8_t b) {
  Strokes s;
  if (!strokes(b, s)) return ' ';
  return s.dbl ? kBoxDoubleVertical : kBoxSingleVertical;
}

}  // namespace vpc
