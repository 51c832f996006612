#pragma once
// Shared bounds rules of the text helpers: how long a text in a buffer is, and how it grows.
// Every helper goes through these so that no column, count or missing NUL reaches outside the
// caller's buffer.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

namespace mv::textbuf {

// A text holds at most this many characters before its NUL.
constexpr std::size_t kMaxChars = 80;
// Columns the helpers accept: 1 to 79.
constexpr unsigned kLastColumn = 79;

// The offset of the first NUL within the first 81 bytes, 80 if there is none. A buffer shorter
// than that ends where it ends.
inline std::size_t length(std::span<const char> text) {
  std::size_t limit = std::min(text.size(), kMaxChars + 1);
  if (const void* nul = std::memchr(text.data(), '\0', limit))
    return std::size_t(static_cast<const char*>(nul) - text.data());
  return std::min(text.size(), kMaxChars);
}

// The character at an offset, NUL past the text's end or the buffer's.
inline char at(std::span<const char> text, std::size_t offset) {
  return offset < text.size() && offset < kMaxChars ? text[offset] : '\0';
}

// Makes the text at least `chars` long, filling with spaces and ending it with a NUL. False
// (nothing changed) when the buffer has no room for that NUL.
inline bool extendTo(std::span<char> text, std::size_t chars) {
  std::size_t len = length(text);
  if (len >= chars) return true;
  if (chars >= text.size()) return false;
  std::fill(text.begin() + std::ptrdiff_t(len), text.begin() + std::ptrdiff_t(chars), ' ');
  text[chars] = '\0';
  return true;
}

// Writes one character at an offset no further than the text's end. Written over the NUL, it
// gets a new NUL after it. False (nothing written) when that NUL would not fit in the buffer.
inline bool putOver(std::span<char> text, std::size_t offset, char c) {
  std::size_t len = length(text);
  if (offset < len) {
    text[offset] = c;
    return true;
  }
  if (offset + 1 >= text.size()) return false;
  text[offset] = c;
  text[offset + 1] = '\0';
  return true;
}

}  // namespace mv::textbuf
