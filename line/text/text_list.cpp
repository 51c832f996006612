/*
 * Reads and rewrites the elements of a text list held as raw bytes. The bytes are split into views
 * that point into the list, and reading and writing both go through that one split, so they agree
 * on where an element ends. Writing rebuilds the whole element area, then the used-bytes and count
 * words of the header; the cursor, capacity and display words stay as they were.
 */
#include "line/text/text_list.h"

#include <algorithm>
#include <vector>

#include "platform/runtime/values.h"

namespace mv {

namespace {

// The element texts, as far as the header's counts and the buffer agree.
std::vector<std::string_view> elements(std::span<const uint8_t> list) {
  std::vector<std::string_view> out;
  if (list.size() < kListHeaderSize) return out;
  uint16_t count = ListWord(list, kListElementCount);
  std::size_t end = std::min(list.size(), kListHeaderSize + ListWord(list, kListUsedBytes));
  const char* bytes = reinterpret_cast<const char*>(list.data());
  std::size_t pos = kListHeaderSize;
  // Whichever limit comes first ends the walk: the header's count, the used bytes or a NUL. A 0Ah
  // with no 0Dh after it is ordinary text.
  while (out.size() < count && pos < end) {
    std::size_t stop = pos;
    while (stop < end && bytes[stop] != '\0' &&
           !(uint8_t(bytes[stop]) == kElementEndLf && stop + 1 < end &&
             uint8_t(bytes[stop + 1]) == kElementEndCr))
      ++stop;
    out.emplace_back(bytes + pos, stop - pos);
    if (stop >= end || bytes[stop] == '\0') break;
    pos = stop + 2;
  }
  return out;
}

}  // namespace

uint16_t ListWord(std::span<const uint8_t> list, std::size_t offset) {
  if (offset + 2 > list.size()) return 0;
  return uint16_t(list[offset] | (list[offset + 1] << 8));
}

void SetListWord(std::span<uint8_t> list, std::size_t offset, uint16_t value) {
  if (offset + 2 > list.size()) return;
  list[offset] = uint8_t(value & 0xFF);
  list[offset + 1] = uint8_t(value >> 8);
}

uint16_t ListCount(std::span<const uint8_t> list) { return ListWord(list, kListElementCount); }

std::string ListElement(std::span<const uint8_t> list, uint16_t n) {
  auto all = elements(list);
  std::size_t index = n == 0 ? 1 : n;
  if (index > all.size()) return std::string();
  return std::string(all[index - 1]);
}

void ReadListElement(std::span<const uint8_t> list, uint16_t n, std::span<char> destination) {
  vpc::assignText(destination, ListElement(list, n));
}

bool WriteListElement(std::span<uint8_t> list, uint16_t width, uint16_t n, std::string_view text) {
  if (list.size() < kListHeaderSize) return false;
  std::size_t index = n == 0 ? 1 : n;
  if (index > ListWord(list, kListCapacity)) return false;
  std::vector<std::string> all;
  for (auto e : elements(list)) all.emplace_back(e);
  // Writing element 5 of a list of 2 leaves elements 3 and 4 empty.
  if (all.size() < index) all.resize(index);
  text = text.substr(0, std::min({text.size(), text.find('\0'), std::size_t(width)}));
  all[index - 1] = std::string(text);

  // The new bytes are assembled apart from the list, so the size test can still refuse with the
  // list unchanged. Elements AB and C give 41 42 0A 0D 43 00: 6 used bytes, needing a list of at
  // least 16 + 6 + 1 = 23 bytes.
  std::string data;
  for (std::size_t i = 0; i < all.size(); ++i) {
    data += all[i];
    if (i + 1 < all.size()) data += {char(kElementEndLf), char(kElementEndCr)};
  }
  data += '\0';
  // The used bytes count up to the element end's NUL; a second NUL follows them.
  if (kListHeaderSize + data.size() + 1 > list.size()) return false;
  std::copy(data.begin(), data.end(), list.begin() + kListHeaderSize);
  list[kListHeaderSize + data.size()] = 0;
  SetListWord(list, kListUsedBytes, uint16_t(data.size()));
  SetListWord(list, kListElementCount, uint16_t(all.size()));
  return true;
}

}  // namespace mv
