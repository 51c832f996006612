#pragma once
// Keys: a field value up to its NUL with a-z turned into A-Z (no other byte changes), compared
// byte by byte as unsigned values; a key that is a prefix of a longer one is the smaller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

enum class KeyOrder { kLess = -1, kEqual = 0, kGreater = 1 };

// The key as an index stores it: upper-cased and cut to `keyLength`.
std::string MakeKey(std::string_view value, size_t keyLength);
// A value a caller searches for: upper-cased, at most 80 characters, compared whole.
std::string SearchKey(std::string_view value);
// How `a` orders against `b`.
KeyOrder CompareKeys(std::string_view a, std::string_view b);
// How `a` orders against a key stored in place: its bytes up to a NUL or `storedLength` bytes.
inline KeyOrder CompareStoredKey(std::string_view a, const uint8_t* stored, size_t storedLength) {
  for (size_t i = 0;; ++i) {
    const bool storedEnds = i == storedLength || stored[i] == 0;
    if (i == a.size()) return storedEnds ? KeyOrder::kEqual : KeyOrder::kLess;
    if (storedEnds) return KeyOrder::kGreater;
    const uint8_t x = uint8_t(a[i]), y = stored[i];
    if (x != y) return x < y ? KeyOrder::kLess : KeyOrder::kGreater;
  }
}

}  // namespace mv
