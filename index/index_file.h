#pragma once
// One key's open index file: its DOS handle, its current entry, and the node input and output of
// one call. Every call starts with ReadHeader(), which reads and checks the header.
//
// The file's nodes are kept in memory as they are read, a block of whole nodes at a time
// (node_blocks.h), while the file stays open: a search or a walk then costs one read of the
// header instead of one read per node. The blocks kept are bounded (SetCacheBytes), so a program's
// memory does not grow with the file; a block given up for another has its changed nodes
// written first. Writes go to the copy and reach the file with the next header write, commit or
// flush (held writes: the close), or when their block is given up. The copy is dropped whenever
// the header ReadHeader() reads is not the one this file last read or wrote, so nodes that
// another program has added (an add always changes the node count) are read afresh.
//
// Nothing read is trusted: a link that is not a node offset inside the file, a node whose length
// bytes disagree with the header, or a short read marks the file damaged, and walks are bounded
// by the node count, so a bad file gives a status instead of a hang.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/dos_io.h"
#include "index/index_format.h"
#include "index/node_blocks.h"

namespace mv {

enum class TreeStatus : uint8_t {
  kDone = 0,
  kDamaged = 1,      // a link, a length or a count that no sound file has
  kWriteFailed = 2,  // a node, the header or the commit did not reach the file
};

class IndexFile {
 public:
  IndexFile(DosIo& dos, const DosBlock& buffer, uint16_t handle, uint8_t keyLength)
      : dos_(&dos), buffer_(&buffer), handle_(handle), keyLength_(keyLength) {
    uint32_t odd = nodeLength();
    for (; odd % 2 == 0; odd /= 2) ++lowBits_;
    lowMask_ = (1u << lowBits_) - 1;
    for (int i = 0; i < 5; ++i) inverse_ *= 2 - odd * inverse_;  // Newton's steps: odd * inverse_ == 1
    quotientLimit_ = UINT32_MAX / odd;
    SetCacheBytes(kDefaultCacheBytes);
    // Another file's cache taking a block of ours: a write that fails there is reported by our
    // next call, and by every one after it (the file no longer holds what we wrote).
    blocks_.SetWriteBack([this](NodeBlocks::Frame& f) { return WriteBlock(f) || (writeLost_ = true, false); });
  }

  // The most memory the nodes kept may take, by default and as set; set it before the first call.
  static constexpr size_t kDefaultCacheBytes = 10u << 20;
  void SetCacheBytes(size_t bytes) {
    blocks_.Configure(nodeLength(), bytes);
    perBlock_ = blocks_.NodesPerBlock();
    blockMagic_ = ((uint64_t(1) << 40) + perBlock_ - 1) / perBlock_;
  }
  // The same, with memory shared by other files (a set's index files, block_budget.h).
  void ShareCache(std::shared_ptr<BlockBudget> budget) {
    blocks_.Configure(nodeLength(), std::move(budget));
    perBlock_ = blocks_.NodesPerBlock();
    blockMagic_ = ((uint64_t(1) << 40) + perBlock_ - 1) / perBlock_;
  }

  uint16_t handle() const { return handle_; }
  uint8_t keyLength() const { return keyLength_; }
  uint32_t nodeLength() const { return uint32_t(IndexNode::SizeFor(keyLength_)); }

  // A fresh header for a new file of this key.
  static IndexHeader NewHeader(const std::string& keyName, uint8_t keyLength);

  // Reads and checks the header, forgets the nodes of the previous call, clears the status.
  TreeStatus ReadHeader();
  IndexHeader& header() { return header_; }
  const IndexHeader& header() const { return header_; }
  // The worst of what went wrong since ReadHeader().
  TreeStatus status() const { return status_; }
  bool ok() const { return status_ == TreeStatus::kDone; }
  void MarkDamaged() { Fail(TreeStatus::kDamaged); }

  // Whether `offset` can address a node of this file.
  bool IsNode(uint32_t offset) const {
    size_t slot;
    return SlotOf(offset, slot);
  }
  // The node at `offset`; false (and damaged) when it is not a readable, sound node.
  bool Read(uint32_t offset, IndexNode& node);
  // The same node's bytes in the copy (IndexNode's layout), checked as Read checks them; null
  // (and damaged) when Read would fail. Valid until the next Read, Write, SetField or ReadHeader(),
  // and through one more View.
  const uint8_t* View(uint32_t offset) {
    size_t slot;
    if (SlotOf(offset, slot)) {
      const uint32_t block = BlockOf(slot);
      if (const NodeBlocks::Entry* e = blocks_.Lookup(block)) {
        const uint32_t i = uint32_t(slot) - block * perBlock_;
        if (blocks_.StateIn(e->bytes, i) != kUnchecked) return e->bytes + i * nodeLength();
      }
    }
    return CheckedView(offset);
  }
  // Stores one 32-bit field (IndexNode::k...At) of the node at `offset`, which View gave: the
  // bytes Write gives that node with the field changed.
  void SetField(uint32_t offset, size_t at, uint32_t value);
  // Writes the node back where it was read from (node.offset). Node writes reach the file with
  // the next header write, commit, flush or ReadHeader(), each changed node once.
  void Write(const IndexNode& node);
  // The header, after the nodes written since the last one; false when anything failed.
  bool WriteHeader();
  bool Commit();
  // The nodes written and not yet in the file (and a held header); false when a write failed.
  bool Flush();

  // Held writes, for a program that has the file to itself (a fast build): the nodes and the
  // header stay in memory until Flush() or Commit() (a node also when its block is given up), and
  // ReadHeader() trusts the header kept instead of reading it. The file's header keeps what it
  // held before until then.
  void HoldWrites(bool on) {
    held_ = on;
    blocks_.LendChanged(on);  // changed nodes may then reach the file in any order
  }
  // Walks the free list once per open file before the first node is taken from it.
  bool CheckFreeList();

  // Whether every stored height is known to be exact: the file was an empty tree when this
  // program last read it, and since then only this program's whole, sound changes (each of
  // which keeps heights exact) reached it.
  bool HeightsExact() const { return exactHeights_ && ok(); }

  // The most steps a walk of this file can take: one per live node, and one more.
  uint32_t Bound() const { return header_.nodeCount + 1; }

  // The current entry: 0 for none. Kept across calls, in memory only.
  uint32_t current = 0;

  // Tree nodes (not duplicates in an equal chain) this program added lately, each with its key
  // and its neighbours in key order among the tree nodes (0: none): a search for a key that
  // falls between one of them and a neighbour needs no walk (Search). Kept only while the heights
  // are exact, which also means that every node stands in key order; a removal forgets them.
  struct StoredKey {
    uint8_t length = 0;
    std::array<char, kMaxKeyLength> bytes{};
    std::string_view view() const { return {bytes.data(), length}; }
    void Set(std::string_view key) {
      length = uint8_t(std::min(key.size(), bytes.size()));
      std::copy_n(key.data(), length, bytes.data());
    }
  };
  struct Finger {
    uint32_t node = 0, below = 0, above = 0;
    uint64_t prefix = 0;  // the key's first 8 bytes, big-endian, zero-padded
    StoredKey key, belowKey, aboveKey;
  };
  static constexpr size_t kFingers = 64;
  static uint64_t KeyPrefix(std::string_view key) {
    uint64_t p = 0;
    for (size_t i = 0; i < 8; ++i) p = p << 8 | (i < key.size() ? uint8_t(key[i]) : 0);
    return p;
  }
  // The node just added between its neighbours `below` and `above` (with their keys).
  void AddFinger(uint32_t node, std::string_view key, uint32_t below, std::string_view belowKey, uint32_t above,
                 std::string_view aboveKey);
  void ForgetFingers() { fingerCount_ = nextFinger_ = 0; }
  std::span<const Finger> Fingers() const {
    return HeightsExact() ? std::span<const Finger>(fingers_.data(), fingerCount_) : std::span<const Finger>();
  }

 private:
  void Fail(TreeStatus s) {
    if (status_ == TreeStatus::kDone) status_ = s;
    exactHeights_ = false;  // a change may have stopped halfway
  }
  // The copy's bytes of node `slot` and its block's frame (loaded when it is not there); null
  // when the file cannot give them.
  uint8_t* NodeBytes(size_t slot, NodeBlocks::Frame*& frame, uint32_t& index);
  NodeBlocks::Frame* LoadBlock(uint32_t block);
  // The frame's changed nodes to the file; false (and the block dropped) when a write failed.
  bool WriteBlock(NodeBlocks::Frame& frame);
  // A page's transfer buffer, taken from DOS at the first use.
  const DosBlock& PageBlock();
  void Forget();
  bool FlushNodes();
  bool PutHeader();
  // Which block holds node `slot`: slot / perBlock_, as a multiplication (exact for every slot
  // a 32-bit offset can name).
  uint32_t BlockOf(size_t slot) const { return uint32_t((uint64_t(slot) * blockMagic_) >> 40); }
  // Whether `offset` addresses a node below the header's end, and which: an exact division by
  // the node length, done as a multiplication by its inverse.
  bool SlotOf(uint32_t offset, size_t& slot) const {
    const uint32_t x = offset - IndexHeader::kSize;
    if (offset < IndexHeader::kSize || offset > header_.end || header_.end - offset < nodeLength()) return false;
    if ((x & lowMask_) != 0) return false;
    const uint32_t q = (x >> lowBits_) * inverse_;
    if (q > quotientLimit_) return false;
    slot = q;
    return true;
  }
  const uint8_t* CheckedView(uint32_t offset);

  DosIo* dos_;
  const DosBlock* buffer_;
  uint16_t handle_;
  uint8_t keyLength_;
  IndexHeader header_;
  TreeStatus status_ = TreeStatus::kDone;
  bool freeListChecked_ = false;
  bool writeLost_ = false;  // a write of ours that another file's cache made failed
  bool exactHeights_ = false;
  // The header as last read or written.
  std::array<uint8_t, IndexHeader::kSize> headerBytes_{};
  bool headerKnown_ = false;
  uint32_t fileEnd_ = 0;  // how far the file holds bytes: its size when its header was read, or a node written past it
  uint32_t blocksEnd_ = 0;  // the end of the furthest block taken into the copy since it was last dropped
  // The nodes kept, with per node: unchecked; checked since it was read, or written by us; and
  // then also in the form Write gives it (nothing after its key's terminator), so that one field
  // can change in place.
  NodeBlocks blocks_;
  uint32_t perBlock_ = 1;
  uint64_t blockMagic_ = 0;
  enum NodeState : uint8_t { kUnchecked = 0, kSound = 1, kCanonical = 2 };
  // The node length as 2^lowBits_ times an odd factor, the factor's inverse modulo 2^32, and
  // the largest quotient an exact division by that factor gives.
  uint32_t lowBits_ = 0, lowMask_ = 0, inverse_ = 1, quotientLimit_ = 0;
  bool held_ = false;
  bool headerHeld_ = false;  // held writes: the header written is not in the file yet
  IndexHeader lastHeader_;   // headerBytes_ decoded: what ReadHeader() gives while writes are held
  std::array<Finger, kFingers> fingers_;
  size_t fingerCount_ = 0, nextFinger_ = 0;
  DosBlock pageBlock_;  // a page's transfer buffer; the set's node buffer when DOS has no room
};

}  // namespace mv
