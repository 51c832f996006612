/*
 * Turns DOS file names into forms that can be compared. canonicalDosName() splits a name at its
 * dot, checks both parts and upper-cases them, so differently cased spellings come out alike. For
 * searches, makeSearchTemplate() brings the pattern and entryForm() the entry into the same 11
 * blank-padded places, which matchesTemplate() compares one by one. Nothing is kept between calls.
 */
#include "platform/dos/dos_names.h"

#include <cstring>

namespace vpc {

namespace {
// Splits at the one dot; false when a part is too long or holds an invalid character.
bool splitName(std::string_view name, std::string_view& base, std::string_view& ext) {
  size_t dot = name.find('.');
  base = name.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > kDosBaseLength || ext.size() > kDosExtLength) return false;
  // The split is at the first dot, so "A.B.C" arrives here with the extension "B.C" and is
  // refused.
  if (ext.find('.') != std::string_view::npos) return false;
  for (char c : base)
    if (!isDosNameChar(uint8_t(c))) return false;
  for (char c : ext)
    if (!isDosNameChar(uint8_t(c))) return false;
  return true;
}

// Fills `width` template places from a pattern part; * fills the rest with ?.
bool fillPart(std::string_view part, char* out, size_t width) {
  size_t i = 0;
  for (char c : part) {
    if (c == '*') {
      while (i < width) out[i++] = '?';
      return true;
    }
    // A * is handled before this test, so "ABCDEFGH*" is accepted although its eight places are
    // already full.
    if (i == width) return false;
    if (c != '?' && !isDosNameChar(uint8_t(c))) return false;
    out[i++] = dosUpper(c);
  }
  while (i < width) out[i++] = ' ';
  return true;
}

void entryForm(std::string_view entry, SearchTemplate& out) {
  out.fill(' ');
  // These two would split into an empty base, so they are stored as they stand, dots included.
  if (entry == "." || entry == "..") {
    std::memcpy(out.data(), entry.data(), entry.size());
    return;
  }
  size_t dot = entry.find('.');
  std::string_view base = entry.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : entry.substr(dot + 1);
  for (size_t i = 0; i < base.size() && i < kDosBaseLength; ++i) out[i] = dosUpper(base[i]);
  for (size_t i = 0; i < ext.size() && i < kDosExtLength; ++i) out[kDosBaseLength + i] = dosUpper(ext[i]);
}
}  // namespace

char dosUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string dosUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = dosUpper(c);
  return out;
}

std::string dosLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool isDosNameChar(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return false;
  // strchr() also finds the terminating NUL, so c = 0 must be turned away beforehand, as the test
  // above does. Bytes from 80h up are accepted.
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

std::string canonicalDosName(std::string_view name) {
  std::string_view base, ext;
  if (!splitName(name, base, ext)) return {};
  std::string out = dosUpper(base);
  if (!ext.empty()) out += "." + dosUpper(ext);
  return out;
}

bool makeSearchTemplate(std::string_view pattern, SearchTemplate& out) {
  if (pattern.empty()) return false;
  size_t dot = pattern.find('.');
  std::string_view base = pattern.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return false;
  // Whatever follows a * in its part is ignored.
  if (size_t star = base.find('*'); star != std::string_view::npos) base = base.substr(0, star + 1);
  if (size_t star = ext.find('*'); star != std::string_view::npos) ext = ext.substr(0, star + 1);
  return fillPart(base, out.data(), kDosBaseLength) &&
         fillPart(ext, out.data() + kDosBaseLength, kDosExtLength);
}

bool matchesTemplate(const SearchTemplate& t, std::string_view entry) {
  SearchTemplate e;
  entryForm(entry, e);
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] != '?' && t[i] != e[i]) return false;
  return true;
}

}  // namespace vpc
