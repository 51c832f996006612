#pragma once
// Code page 437, the PC's character set: the screen holds its bytes as the character generator draws
// them, and the caller's line sends them; backends that show the cells on a Linux terminal or in a
// file, and a caller's UTF-8 terminal, take them as Unicode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vpc {

// Box-drawing characters the window services use.
enum BoxChar : uint8_t {
  kBoxSingleHorizontal = 0xC4,
  kBoxSingleVertical = 0xB3,
  kBoxSingleTopLeft = 0xDA,
  kBoxSingleTopRight = 0xBF,
  kBoxSingleBottomLeft = 0xC0,
  kBoxSingleBottomRight = 0xD9,
  kBoxDoubleHorizontal = 0xCD,
  kBoxDoubleVertical = 0xBA,
  kBoxDoubleTopLeft = 0xC9,
  kBoxDoubleTopRight = 0xBB,
  kBoxDoubleBottomLeft = 0xC8,
  kBoxDoubleBottomRight = 0xBC,
};

// The Unicode code point of a code page 437 byte. Byte 0 shows as a blank.
char32_t cp437ToUnicode(uint8_t b);
// The byte for a code point, or `fallback` when code page 437 has no such character.
uint8_t unicodeToCp437(char32_t c, uint8_t fallback = '?');
// A row of bytes as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);
// The UTF-8 form of one byte, at `out` (room for 3); returns its length.
size_t cp437ToUtf8(uint8_t b, char* out);
// UTF-8 text (as a terminal sends it) back to bytes; undecodable input becomes `fallback`.
std::string utf8ToCp437(std::string_view utf8, uint8_t fallback = '?');

// Line-drawing characters and which way their strokes go, for backends that stretch rows apart.
bool boxConnectsDown(uint8_t b);
bool boxConnectsUp(uint8_t b);
// The vertical stroke (single or double) that continues `b` downward.
uint8_t boxVerticalFor(uint8_t b);

}  // namespace vpc
