#pragma once
// A list field inside a record: a 16-byte list header, then the element text.
//   header (16-bit words): [0] display state  [2] display state, 0 after a split
//     [4] element bytes in use  [6] element count  [8] display state  [10] cursor
//     [12] capacity in lines  [14] display state; all 0 in a cleared card but [12]
//   elements: from byte 16, each ended by 0Ah 0Dh; a word split may end its last one with NUL
//     instead (and put a second NUL after it).
// The storage is capacity x (width + 1) bytes after the header. Header-only: the text helpers fill
// lists with it and the card library stores them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line/text/byte_order.h"

namespace mv {

enum class ListStatus : uint8_t {
  kDone = 1,    // stored (texts longer than the width are cut to it, as every text store is)
  kCut = 2,     // stored, but the element was shortened further so the list stays in its storage
  kNoRoom = 3,  // element number beyond the capacity, or no room at all: nothing changed
};

class ListField {
 public:
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kSplitStateOffset = 2;
  static constexpr size_t kUsedBytesOffset = 4;
  static constexpr size_t kCountOffset = 6;
  static constexpr size_t kCursorOffset = 10;
  static constexpr size_t kCapacityOffset = 12;
  static constexpr uint8_t kEndFirst = 0x0A;  // element end: 0Ah then 0Dh
  static constexpr uint8_t kEndSecond = 0x0D;

  static constexpr size_t StorageSize(size_t width, size_t capacity) {
    return kHeaderSize + capacity * (width + 1);
  }

  // `bytes` is the field's whole storage in the record; width and capacity are the descriptor's.
  ListField(std::span<uint8_t> bytes, uint8_t width, uint16_t capacity)
      : bytes_(bytes), width_(width), capacity_(capacity) {}

  std::span<uint8_t> Bytes() const { return bytes_; }
  std::span<uint8_t> ElementArea() const {
    return bytes_.size() < kHeaderSize ? std::span<uint8_t>{} : bytes_.subspan(kHeaderSize);
  }
  uint8_t Width() const { return width_; }
  uint16_t Capacity() const { return capacity_; }

  uint16_t Header(size_t offset) const {
    return offset + 2 <= HeaderBytes() ? GetLe16(bytes_, offset) : 0;
  }
  void SetHeader(size_t offset, uint16_t value) {
    if (offset + 2 <= HeaderBytes()) PutLe16(bytes_, offset, value);
  }
  uint16_t Count() const { return Header(kCountOffset); }
  uint16_t UsedBytes() const { return Header(kUsedBytesOffset); }

  // Element n (1-based); 0 or less reads element 1, past the last element reads empty.
  std::string Element(int32_t n) const {
    if (n < 1) n = 1;
    if (n > Count()) return {};
    size_t begin = 0, end = 0;
    if (!Locate(n, begin, end)) return {};
    auto area = ElementArea();
    end = std::min(end, begin + width_);
    return std::string(area.begin() + begin, area.begin() + end);
  }

  // Replaces element n (0 or less means 1), adding empty elements up to n where needed.
  ListStatus SetElement(int32_t n, std::string_view text) {
    if (n < 1) n = 1;
    if (n > capacity_ || bytes_.size() < kHeaderSize) return ListStatus::kNoRoom;
    int32_t kept = std::min<int32_t>(Count(), capacity_);
    std::vector<std::string> elements;
    for (int32_t i = 1; i <= std::max(kept, n); ++i)
      elements.push_back(i <= kept ? Element(i) : "");
    std::string& target = elements[n - 1];
    target = CleanText(text);

    size_t total = 0;
    for (const auto& e : elements) total += e.size() + 2;
    auto area = ElementArea();
    ListStatus status = ListStatus::kDone;
    if (total > area.size()) {
      size_t excess = total - area.size();
      if (excess > target.size()) return ListStatus::kNoRoom;
      target.resize(target.size() - excess);
      total -= excess;
      status = ListStatus::kCut;
    }
    size_t pos = 0;
    for (const auto& e : elements) {
      std::copy(e.begin(), e.end(), area.begin() + pos);
      pos += e.size();
      area[pos++] = kEndFirst;
      area[pos++] = kEndSecond;
    }
    std::fill(area.begin() + pos, area.end(), uint8_t{0});
    SetHeader(kUsedBytesOffset, uint16_t(total));
    SetHeader(kCountOffset, uint16_t(elements.size()));
    return status;
  }

  // A cleared list: all zero, with the capacity in its header word.
  void Clear() {
    std::fill(bytes_.begin(), bytes_.end(), uint8_t{0});
    SetHeader(kCapacityOffset, capacity_);
  }

 private:
  size_t HeaderBytes() const { return std::min(bytes_.size(), kHeaderSize); }

  bool IsEnd(std::span<const uint8_t> area, size_t at, size_t limit) const {
    return area[at] == kEndFirst && at + 1 < limit && area[at + 1] == kEndSecond;
  }

  // [begin, end) of element n inside the used bytes; false when the bytes end before it.
  bool Locate(int32_t n, size_t& begin, size_t& end) const {
    auto area = ElementArea();
    size_t limit = std::min<size_t>(UsedBytes(), area.size());
    size_t pos = 0;
    for (int32_t i = 1;; ++i) {
      size_t e = pos;
      while (e < limit && area[e] != 0 && !IsEnd(area, e, limit)) ++e;
      if (i == n) {
        begin = pos;
        end = e;
        return true;
      }
      if (e >= limit || area[e] == 0) return false;
      pos = e + 2;
    }
  }

  // The stored form of a text: up to its NUL, never holding an element end, at most width long.
  std::string CleanText(std::string_view text) const {
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (uint8_t(text[i]) == kEndFirst && uint8_t(text[i + 1]) == kEndSecond) {
        text = text.substr(0, i);
        break;
      }
    }
    return std::string(text.substr(0, width_));
  }

  std::span<uint8_t> bytes_;
  uint8_t width_;
  uint16_t capacity_;
};

}  // namespace mv
