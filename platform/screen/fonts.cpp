/*
 * Looks fonts up by number or name in a fixed table and packs a choice into a record of name and
 * number, from which the number can be read back.
 */
#include "platform/screen/fonts.h"

#include <algorithm>
#include <cctype>

namespace vpc {

namespace {
constexpr FontInfo kFonts[] = {
    {0, "System", 0},
    {1, "Helv Normal 8", 0},
    {2, "Helv Bold 8", 0x08},
    {3, "Helv Normal 10", 0},
    {4, "Helv Bold 10", 0x08},
    {5, "Tms Rmn Normal 10", 0},
    {6, "Tms Rmn Bold 10", 0x08},
    {7, "Courier 10", 0},
};

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: tolower is undefined for negative char values.
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}
}  // namespace

std::span<const FontInfo> knownFonts() { return kFonts; }

const FontInfo* findFont(uint8_t number) {
  for (const FontInfo& f : kFonts)
    if (f.number == number) return &f;
  return nullptr;
}

const FontInfo* findFont(std::string_view name) {
  for (const FontInfo& f : kFonts)
    if (sameName(f.name, name)) return &f;
  return nullptr;
}

FontRecord fontRecord(std::string_view name) {
  FontRecord r{};
  const FontInfo* f = findFont(name);
  // A known font is stored in the table's spelling, so "HELV BOLD 8" becomes "Helv Bold 8" with
  // number 2.
  std::string_view stored = f ? std::string_view(f->name) : name;
  size_t n = std::min(stored.size(), kFontRecordNameSize - 1);
  std::copy_n(stored.begin(), n, r.begin());
  // An unknown name keeps its text but gets 0, which is also the number of "System".
  r[kFontRecordNumberOffset] = f ? f->number : 0;
  return r;
}

std::optional<uint8_t> fontNumberOf(std::span<const uint8_t> record) {
  if (record.size() <= kFontRecordNumberOffset) return std::nullopt;
  return record[kFontRecordNumberOffset];
}

}  // namespace vpc
