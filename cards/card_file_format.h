#pragma once
// The bytes of a card file. In this order:
//   CardFileHeader, 26 bytes at 0:
//     [0]4 free bytes (records of deleted cards)  [4]4 index offset (end of the records)
//     [8]4 cards  [12]4 picture blocks  [16]4 reserved count  [20]4 signature AC 47 5A 2C
//     [24]2 flags
//   [26] the card type's layout block up to its record offset (layout [4]2 block size, [6]2
//     record offset, so file offsets 30 and 32)
//   [26 + record offset] the records, record-size bytes each, in the order they were added
//   [index offset] the index area:
//     card entries, 12 each: [0]4 record offset [4]8 CardStamp
//     end slot 4 (FFFFFFFFh), picture table 4 x pictures, reserved table 4 x reserved,
//     final slot 4 (FFFFFFFFh), password block 64 (four 16-byte scrambled passwords)
// While the file is open the index area lives in its work file, from offset 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "line/text/byte_order.h"

namespace mv {

constexpr uint32_t kCardFileSignature = 0x2C5A47AC;
constexpr size_t kCardFileHeaderSize = 26;
constexpr size_t kCountersSize = 20;        // the five counters at 0
constexpr size_t kSignatureAt = 20;
constexpr size_t kFlagsAt = 24;
constexpr size_t kStoredLayoutAt = kCardFileHeaderSize;
constexpr size_t kStoredBlockSizeAt = kStoredLayoutAt + 4;     // 30
constexpr size_t kStoredRecordOffsetAt = kStoredLayoutAt + 6;  // 32
constexpr size_t kStoredLayoutHeaderSize = 32;
constexpr size_t kIndexEntrySize = 12;
constexpr size_t kIndexSlotSize = 4;
constexpr uint32_t kEmptySlot = 0xFFFFFFFF;
constexpr size_t kPasswordSize = 16;
constexpr size_t kPasswordCount = 4;
constexpr size_t kPasswordBlockSize = kPasswordSize * kPasswordCount;  // 64

enum CardFileFlag : uint16_t {
  kFlagWorkNumber = 0x00FF,       // 0 in every file the system writes
  kFlagAccessLevel = 0x6000,      // access level granted at the last open
  kFlagPasswordProtected = 0x8000,
};
constexpr int kAccessLevelShift = 13;
constexpr uint8_t kFullAccess = 3;

struct CardFileCounters {
  uint32_t freeBytes = 0;
  uint32_t indexOffset = 0;
  uint32_t cards = 0;
  uint32_t pictures = 0;
  uint32_t reserved = 0;

  friend bool operator==(const CardFileCounters&, const CardFileCounters&) = default;
};

inline void EncodeCounters(const CardFileCounters& c, std::span<uint8_t> out) {
  PutLe32(out, 0, c.freeBytes);
  PutLe32(out, 4, c.indexOffset);
  PutLe32(out, 8, c.cards);
  PutLe32(out, 12, c.pictures);
  PutLe32(out, 16, c.reserved);
}

inline CardFileCounters DecodeCounters(std::span<const uint8_t> in) {
  return CardFileCounters{GetLe32(in, 0), GetLe32(in, 4), GetLe32(in, 8), GetLe32(in, 12), GetLe32(in, 16)};
}

// Bytes of the index area before the password block. Wide, so counts read from a damaged file
// cannot wrap.
inline uint64_t IndexSize(const CardFileCounters& c) {
  return uint64_t(kIndexEntrySize) * c.cards + kIndexSlotSize * (uint64_t(c.pictures) + c.reserved + 2);
}
// The index area with its password block, as the work file holds it.
inline uint64_t IndexAreaSize(const CardFileCounters& c) { return IndexSize(c) + kPasswordBlockSize; }

// The index area of a file without cards or pictures: end slot, final slot, no passwords.
inline std::array<uint8_t, 2 * kIndexSlotSize + kPasswordBlockSize> EmptyIndexArea() {
  std::array<uint8_t, 2 * kIndexSlotSize + kPasswordBlockSize> area{};
  PutLe32(area, 0, kEmptySlot);
  PutLe32(area, kIndexSlotSize, kEmptySlot);
  return area;
}

}  // namespace mv
