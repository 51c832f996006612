#pragma once
// A text list: the bytes of a list field, a 16-byte header followed by the element texts, each
// but the last ended by 0Ah 0Dh, the last by NUL, and a second NUL after the elements. Elements
// are read and written by number with the kit's list rules.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mv {

// List header, 16 bytes, 16-bit little-endian words:
// [0 display][2 display][4 element bytes used][6 element count][8 display][10 cursor]
// [12 capacity in lines][14 display]; elements from offset 16.
constexpr std::size_t kListDisplayWord = 2;
constexpr std::size_t kListUsedBytes = 4;
constexpr std::size_t kListElementCount = 6;
constexpr std::size_t kListCursor = 10;
constexpr std::size_t kListCapacity = 12;
constexpr std::size_t kListHeaderSize = 16;
constexpr uint8_t kElementEndLf = 0x0A;
constexpr uint8_t kElementEndCr = 0x0D;

// Bytes of a list field of `capacity` lines of `width` characters.
constexpr std::size_t listFieldSize(std::size_t width, std::size_t capacity) {
  return kListHeaderSize + capacity * (width + 1);
}

uint16_t ListWord(std::span<const uint8_t> list, std::size_t offset);
void SetListWord(std::span<uint8_t> list, std::size_t offset, uint16_t value);

// The element count of the header (0 for a buffer too short to hold one).
uint16_t ListCount(std::span<const uint8_t> list);

// Element n: element 0 reads as element 1, an element past the last reads as an empty text.
// Nothing past the header's used bytes or the buffer is read.
std::string ListElement(std::span<const uint8_t> list, uint16_t n);
// Element n stored into a text buffer, cut so that its NUL fits.
void ReadListElement(std::span<const uint8_t> list, uint16_t n, std::span<char> destination);

// Replaces element n (0 counts as 1) with the text cut to `width` characters, adding empty
// elements up to n. Refused (false, nothing changed) when n is beyond the capacity in the header
// or the elements would not fit in the buffer.
bool WriteListElement(std::span<uint8_t> list, uint16_t width, uint16_t n, std::string_view text);

}  // namespace mv
