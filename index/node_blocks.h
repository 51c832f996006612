#pragma once
// The nodes of one index file kept in memory, a bounded number of blocks at a time, as a
// database's page cache keeps its pages: a block is a run of whole nodes (as many as fit in
// 1 KB: small blocks keep more of the nodes a tree's walks use), so a node never straddles two, and every block of the file is cached or not as a whole.
// Which block to give up for a new one is chosen by a clock hand (a block used since the hand
// last passed gets another turn); the two blocks used last are never given up, so that the
// caller may hold the bytes of two nodes at once. The memory may be the file's own or shared by
// the index files of a set (block_budget.h), whose clock then steps through every file's frames.
//
// Per node the cache keeps its check state and whether it was changed and not yet written; the
// owner (IndexFile) reads blocks in, writes changed nodes out, and says when a block may go.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "index/block_budget.h"

namespace mv {

class NodeBlocks {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr size_t kTargetBlockBytes = 1024;
  // Bytes past a block's last node that may be read (and are ignored): room for word-wide reads.
  static constexpr size_t kSlack = 8;
  static constexpr uint8_t kChangedBit = 0x80, kStateMask = 0x7F;

  struct Frame {
    uint32_t block = kNone;
    bool listed = false;  // in the list of frames with changed nodes
    uint32_t changed = 0;  // nodes changed and not yet written
    // The block's bytes, kSlack more, then per node its check state, then whether it changed.
    std::unique_ptr<uint8_t[]> bytes;
  };
  // Where a cached block is, as a lookup finds it.
  struct Entry {
    uint8_t* bytes = nullptr;
    uint32_t frame = kNone;
  };

  NodeBlocks() = default;
  NodeBlocks(const NodeBlocks&) = delete;
  NodeBlocks& operator=(const NodeBlocks&) = delete;
  ~NodeBlocks() { Leave(); }

  // For nodes of `nodeLength` bytes, at most `limitBytes` of them in memory, or what `shared`
  // allows (never fewer than three blocks).
  void Configure(uint32_t nodeLength, size_t limitBytes);
  void Configure(uint32_t nodeLength, std::shared_ptr<BlockBudget> shared);
  // How a frame's changed nodes reach the file when another file's cache takes its memory; false
  // when they did not (the owner then drops the block and reports the loss).
  void SetWriteBack(std::function<bool(Frame&)> writeBack) { writeBack_ = std::move(writeBack); }
  // Whether another file's cache may take a frame whose nodes are changed (held writes), or only
  // clean ones (changes then reach the file only in the order the owner writes them).
  void LendChanged(bool on) { lendChanged_ = on; }
  uint32_t NodesPerBlock() const { return perBlock_; }
  uint32_t BlockBytes() const { return blockBytes_; }

  // The bytes of `block` and their frame, or null.
  const Entry* Lookup(uint32_t block) {
    if (block >= where_.size() || !where_[block].bytes) return nullptr;
    const Entry* e = &where_[block];
    Touch(e->frame);
    return e;
  }
  Frame* Find(uint32_t block) {
    const Entry* e = Lookup(block);
    return e ? &frames_[e->frame] : nullptr;
  }
  // A node's check state, kept with the bytes of its block (one byte a node, with whether it
  // changed, so that a visit reads one more cache line at most).
  uint8_t StateIn(const uint8_t* bytes, uint32_t index) const { return bytes[stateAt_ + index] & kStateMask; }
  // A frame to hold `block`: a fresh one while the limit allows, else the one the clock hand
  // chooses, which the caller empties first (its changed nodes written) and then gives to
  // Assign. Never one of the two used last.
  Frame& Choose();
  // `frame` (from Choose) now holds `block`, its bytes and marks to be filled by the caller.
  void Assign(Frame& frame, uint32_t block);
  // Every block dropped (the frames' memory is kept for reuse).
  void Clear();

  void SetState(Frame& f, uint32_t index, uint8_t state) {
    uint8_t& m = f.bytes[stateAt_ + index];
    m = uint8_t((m & kChangedBit) | state);
  }
  bool IsChanged(const Frame& f, uint32_t index) const { return (f.bytes[stateAt_ + index] & kChangedBit) != 0; }
  void ClearChanged(Frame& f, uint32_t index) { f.bytes[stateAt_ + index] &= kStateMask; }
  // Marks node `index` of the frame changed; false when it already was.
  bool MarkChanged(Frame& f, uint32_t index) {
    uint8_t& m = f.bytes[stateAt_ + index];
    if (m & kChangedBit) return false;
    m |= kChangedBit;
    ++f.changed;
    if (!f.listed) {
      f.listed = true;
      dirty_.push_back(uint32_t(&f - frames_.data()));
    }
    return true;
  }
  // The frames with changed nodes, in no order; the caller clears `listed` as it writes them.
  std::vector<uint32_t>& Dirty() { return dirty_; }
  Frame& At(uint32_t frame) { return frames_[frame]; }
  // Drops `frame`'s block (its changed nodes are forgotten).
  void Drop(Frame& f);

  // One step of the shared clock in this cache: true, with the frame, when its hand rests on
  // one that may be given up (`lend`: to another file's cache).
  bool Step(uint32_t& frame, bool lend);
  // Gives up `frame` (found by Step) to another file's cache: its changed nodes written, its
  // memory given back to the budget.
  void Release(uint32_t frame);

 private:
  Frame& Fresh();
  void Leave();
  void Touch(uint32_t frame) {
    used_[frame] = 1;
    if (recent_[0] != frame) {
      recent_[1] = recent_[0];
      recent_[0] = frame;
    }
  }

  uint32_t nodeLength_ = 0, perBlock_ = 1, blockBytes_ = 0, stateAt_ = 0;
  std::shared_ptr<BlockBudget> budget_;
  size_t frameCost_ = 0;  // what one frame takes from the budget
  size_t live_ = 0;  // frames that hold memory
  std::function<bool(Frame&)> writeBack_;
  bool lendChanged_ = false;
  std::vector<Frame> frames_;
  std::vector<uint32_t> spare_;  // frames whose memory went to another cache
  std::vector<Entry> where_;  // per block
  std::vector<uint8_t> used_;  // per frame: used since the clock hand last passed
  std::vector<uint32_t> dirty_;
  uint32_t hand_ = 0;
  uint32_t recent_[2] = {kNone, kNone};
};

}  // namespace mv
