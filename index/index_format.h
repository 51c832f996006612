#pragma once
// The bytes of the index definition file and of one key's index file. All integers little-endian.
//
// Definition (.XDF):  [0]1 key count n (1-255)  [1] n key definitions of 45 bytes, in key order
// Key definition:     [0]1 flags (bit 0 unique)  [1]3 index file extension  [4]40 key name, NUL-
//                     terminated  [44]1 key length (1-80)
// Index header:       [0]1 0  [1]25 key name, NUL-terminated  [26]1 key length  [27]8 reserved 0
//                     [35]4 root  [39]4 end  [43]4 free list head  [47]4 node count
// Index node:         [0]1 node length (key length + 39)  [1]4 up  [5]4 left  [9]4 right
//                     [13]4 next equal  [17]4 left height  [21]4 right height  [25]4 equal count
//                     [29]8 card stamp  [37]1 key length  [38] key, NUL-terminated (key length + 1)
// Offset 0 is the header, so 0 means "none" in every link.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

constexpr size_t kMaxKeyLength = 80;
constexpr size_t kMaxIndexNameLength = 80;  // file names, key names and values callers give
constexpr size_t kMaxKeyCount = 255;

using StampBytes = std::array<uint8_t, 8>;

enum KeyFlag : uint8_t { kKeyUnique = 0x01 };

struct KeyDefinition {
  static constexpr size_t kSize = 45;
  static constexpr size_t kFlagsAt = 0;
  static constexpr size_t kExtensionAt = 1;
  static constexpr size_t kExtensionSize = 3;
  static constexpr size_t kNameAt = 4;
  static constexpr size_t kNameSize = 40;
  static constexpr size_t kKeyLengthAt = 44;

  uint8_t flags = 0;
  std::string extension;  // three characters, no dot
  std::string name;       // the card's text field; name + "_IDX" its node field
  uint8_t keyLength = 0;

  bool Unique() const { return (flags & kKeyUnique) != 0; }
  void Encode(std::span<uint8_t, kSize> out) const;
  static KeyDefinition Decode(std::span<const uint8_t, kSize> in);
};

enum class DefinitionStatus : uint8_t {
  kDone = 1,
  kNoKeys = 2,          // key count 0
  kTooShort = 3,        // fewer bytes than the key count needs
  kBadKeyLength = 4,    // a key length outside 1-80
  kBadName = 5,         // an empty key name or an extension that is not three characters
};

struct IndexDefinition {
  static constexpr size_t kKeysAt = 1;
  std::vector<KeyDefinition> keys;

  // Encoding refuses what decoding would refuse.
  DefinitionStatus Check() const;
  std::vector<uint8_t> Encode() const;
  static DefinitionStatus Decode(std::span<const uint8_t> in, IndexDefinition& out);
  static size_t SizeFor(size_t keys) { return kKeysAt + keys * KeyDefinition::kSize; }
};

struct IndexHeader {
  static constexpr size_t kSize = 51;
  static constexpr size_t kNameAt = 1;
  static constexpr size_t kNameSize = 25;
  static constexpr size_t kKeyLengthAt = 26;
  static constexpr size_t kReservedAt = 27;
  static constexpr size_t kRootAt = 35;
  static constexpr size_t kEndAt = 39;
  static constexpr size_t kFreeAt = 43;
  static constexpr size_t kCountAt = 47;

  std::string keyName;  // informative; at most 24 characters are kept
  uint8_t keyLength = 0;
  uint32_t root = 0;
  uint32_t end = kSize;
  uint32_t freeHead = 0;
  uint32_t nodeCount = 0;

  void Encode(std::span<uint8_t, kSize> out) const;
  static IndexHeader Decode(std::span<const uint8_t, kSize> in);
};

struct IndexNode {
  static constexpr size_t kOverhead = 39;  // node length = key length + 39
  static constexpr size_t kLengthAt = 0;
  static constexpr size_t kUpAt = 1;
  static constexpr size_t kLeftAt = 5;
  static constexpr size_t kRightAt = 9;
  static constexpr size_t kNextAt = 13;
  static constexpr size_t kLeftHeightAt = 17;
  static constexpr size_t kRightHeightAt = 21;
  static constexpr size_t kCountAt = 25;
  static constexpr size_t kStampAt = 29;
  static constexpr size_t kKeyLengthAt = 37;
  static constexpr size_t kKeyAt = 38;
  static constexpr size_t kMaxSize = kMaxKeyLength + kOverhead;

  uint32_t offset = 0;  // where it was read from and is written back; not stored
  uint32_t up = 0, left = 0, right = 0, next = 0;
  uint32_t leftHeight = 0, rightHeight = 0, equalCount = 0;
  StampBytes stamp{};
  std::string key;  // upper-cased, at most the key length

  static size_t SizeFor(uint8_t keyLength) { return keyLength + kOverhead; }
  // The 32-bit field stored at `at` (one of the k...At above from kUpAt to kCountAt).
  uint32_t* Field(size_t at) {
    uint32_t* fields[] = {&up, &left, &right, &next, &leftHeight, &rightHeight, &equalCount};
    return fields[(at - kUpAt) / 4];
  }
  // A 32-bit field of a node's stored bytes.
  static uint32_t FieldOf(const uint8_t* node, size_t at) {
    return uint32_t(node[at]) | uint32_t(node[at + 1]) << 8 | uint32_t(node[at + 2]) << 16 |
           uint32_t(node[at + 3]) << 24;
  }
  // `out` has SizeFor(keyLength) bytes; bytes after the key's terminator are zero.
  void Encode(uint8_t keyLength, std::span<uint8_t> out) const;
  // False when the node's length or key length bytes disagree with the file's key length.
  static bool Decode(std::span<const uint8_t> in, uint8_t keyLength, IndexNode& out);
};

}  // namespace mv
