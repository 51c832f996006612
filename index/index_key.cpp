/*
 * Turns field values into the normalized form that index keys have and orders two keys by their
 * bytes.
 */
#include "index/index_key.h"

#include <algorithm>

#include "index/index_format.h"

namespace mv {

std::string MakeKey(std::string_view value, size_t keyLength) {
  // Without a NUL, find gives npos, and min turns that into the whole length.
  value = value.substr(0, std::min(value.find('\0'), value.size()));
  std::string key(value.substr(0, std::min(keyLength, kMaxKeyLength)));
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return key;
}

std::string SearchKey(std::string_view value) { return MakeKey(value, kMaxIndexNameLength); }

KeyOrder CompareKeys(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (x != y) return x < y ? KeyOrder::kLess : KeyOrder::kGreater;
  }
  if (a.size() == b.size()) return KeyOrder::kEqual;
  return a.size() < b.size() ? KeyOrder::kLess : KeyOrder::kGreater;
}

}  // namespace mv
