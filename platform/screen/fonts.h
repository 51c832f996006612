#pragma once
// Fonts of the local screen. Every font draws in the 8 x 16 cell; what a font changes is how its
// glyphs stand out (a bold face draws bright). Programs name fonts by name and pass a font record
// around; the byte at offset 19 of the record is the font's number, which the driver selects.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vpc {

// Font record: [0..18] name, ASCII, NUL-padded; [19] font number.
constexpr size_t kFontRecordSize = 20;
constexpr size_t kFontRecordNameSize = 19;
constexpr size_t kFontRecordNumberOffset = 19;

using FontRecord = std::array<uint8_t, kFontRecordSize>;

struct FontInfo {
  uint8_t number;
  const char* name;
  uint8_t attrBits;  // ORed into the drawing attribute
};

// The fonts the driver carries; number 0 is the default.
std::span<const FontInfo> knownFonts();
const FontInfo* findFont(uint8_t number);
// Case-blind, as the kit's names are.
const FontInfo* findFont(std::string_view name);

// The record of a font by name; an unknown name gets the default font's number.
FontRecord fontRecord(std::string_view name);
// The font number a record selects, if the record is long enough to hold one.
std::optional<uint8_t> fontNumberOf(std::span<const uint8_t> record);

}  // namespace vpc
