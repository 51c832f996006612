#pragma once
// What the tree check keeps of every node of an index file, read once from start to end in
// pieces: its links, stamp, heights and a fixed-size summary of its key, in one flat table by
// slot, 40 bytes a node however long the key. Keys are ordered by their first eight bytes; only
// when those tie and a key is longer are the nodes read again. Keys are equal when their first
// eight bytes, length and digest are.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/dos_io.h"
#include "index/index_format.h"

namespace mv {

// Where an index file's bytes come from: a whole image in memory, or the file itself.
class IndexBytes {
 public:
  virtual ~IndexBytes() = default;
  virtual uint32_t Size() const = 0;
  // False when the bytes cannot be read.
  virtual bool Read(uint32_t at, std::span<uint8_t> out) = 0;
};

class ImageBytes : public IndexBytes {
 public:
  explicit ImageBytes(const std::vector<uint8_t>& image) : image_(image) {}
  uint32_t Size() const override { return uint32_t(image_.size()); }
  bool Read(uint32_t at, std::span<uint8_t> out) override;

 private:
  const std::vector<uint8_t>& image_;
};

// An open file read through DOS; `size` is its size.
class DosFileBytes : public IndexBytes {
 public:
  DosFileBytes(DosIo& dos, uint16_t handle, uint32_t size) : dos_(dos), handle_(handle), size_(size) {}
  uint32_t Size() const override { return size_; }
  bool Read(uint32_t at, std::span<uint8_t> out) override;

 private:
  DosIo& dos_;
  uint16_t handle_;
  uint32_t size_;
  DosBlock buffer_;  // taken at the first read
};

// A key in the form the table keeps it: its first eight bytes as one number that orders as the
// key does, its length and a digest of the whole.
struct KeySummary {
  uint64_t head = 0;
  uint32_t digest = 0;
  uint8_t length = 0;
  static KeySummary Of(std::string_view key);
  // Whether the summaries alone settle the order or the equality of the two keys.
  bool Exact() const { return length <= 8; }
  bool operator==(const KeySummary&) const = default;
};

class CheckedNodes {
 public:
  static constexpr uint8_t kBadNode = 0xFF;  // in length: the node's length bytes are wrong

  // Reads the `slots` nodes of `length` bytes that follow the header. False when a read failed.
  bool Load(IndexBytes& bytes, uint8_t keyLength, size_t slots);
  size_t size() const { return table.size(); }
  // The key and heights of slot `s` as stored (for the rare cases the table cannot settle).
  std::string KeyOf(size_t s);
  uint32_t HeightOf(size_t s, bool left);
  uint32_t OffsetOf(size_t s) const { return uint32_t(IndexHeader::kSize + s * nodeLength_); }
  KeySummary Summary(size_t s) const { return {table[s].head, table[s].digest, table[s].length}; }
  // The order of two nodes' keys, reading them again only when their summaries tie.
  int Compare(size_t a, size_t b);
  bool Bad(size_t s) const { return table[s].length == kBadNode; }

  // All the table keeps of a node, together, so that a step of a walk or a card's look at its
  // node costs one memory access.
  struct Node {
    uint32_t up = 0, left = 0, right = 0, next = 0;
    uint64_t head = 0;                        // KeySummary
    uint64_t stamp = 0;                       // as CardStamp::Key()
    uint32_t digest = 0;                      // KeySummary
    uint8_t leftHeight = 0, rightHeight = 0;  // 255 for 255 and more
    uint8_t length = 0;                       // of the key, or kBadNode
    uint8_t marks = 0;                        // the bits below
  };
  // The tree check's marks, and one for the check of the cards against the tree.
  static constexpr uint8_t kReached = 1, kLive = 2, kFreed = 4, kClaimed = 8;
  std::vector<Node> table;  // by slot

 private:
  IndexBytes* bytes_ = nullptr;
  uint8_t keyLength_ = 0;
  uint32_t nodeLength_ = 1;
};

}  // namespace mv
