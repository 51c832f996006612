/*
 * Keeps blocks of index nodes in memory frames whose cost is charged to a budget that several
 * caches may share. Choose finds a frame by making a new one, reusing one of its own or having
 * another cache release one; Assign then ties it to a block. Victims are found by a hand that
 * circles the frames and passes over a used one once.
 */
#include "index/node_blocks.h"

#include <algorithm>
#include <cstring>

namespace mv {

void NodeBlocks::Configure(uint32_t nodeLength, size_t limitBytes) {
  Configure(nodeLength, std::make_shared<BlockBudget>(limitBytes));
}

void NodeBlocks::Configure(uint32_t nodeLength, std::shared_ptr<BlockBudget> shared) {
  // Runs first because it gives back the old frames at the old frameCost_, which is computed anew
  // below.
  Leave();
  nodeLength_ = nodeLength;
  // A node longer than the target still gets a block of its own.
  perBlock_ = std::max<uint32_t>(1, uint32_t(kTargetBlockBytes / nodeLength));
  blockBytes_ = perBlock_ * nodeLength;
  stateAt_ = blockBytes_ + uint32_t(kSlack);
  // What a frame costs: its bytes and marks, its bookkeeping, the allocator's header.
  frameCost_ = stateAt_ + perBlock_ + sizeof(Frame) + sizeof(Entry) + sizeof(uint32_t) + 2 * sizeof(void*);
  budget_ = std::move(shared);
  budget_->Join(this);
  frames_.clear();
  used_.clear();
  spare_.clear();
  live_ = 0;
  // A frame never moves (callers hold frames while another is chosen): room for all the budget
  // could give this cache.
  frames_.reserve(budget_->Limit() / frameCost_ + 3);
  where_.clear();
  dirty_.clear();
  hand_ = 0;
  recent_[0] = recent_[1] = kNone;
}

void NodeBlocks::Leave() {
  if (!budget_) return;
  budget_->Give(live_ * frameCost_);
  budget_->Leave(this);
  budget_.reset();
  live_ = 0;
}

NodeBlocks::Frame& NodeBlocks::Fresh() {
  uint32_t at;
  if (!spare_.empty()) {
    at = spare_.back();
    spare_.pop_back();
  } else {
    at = uint32_t(frames_.size());
    frames_.emplace_back();
    used_.push_back(0);
  }
  Frame& f = frames_[at];
  f.bytes = std::make_unique<uint8_t[]>(stateAt_ + perBlock_);
  f.block = kNone;
  used_[at] = 0;
  budget_->Take(frameCost_);
  ++live_;
  return f;
}

NodeBlocks::Frame& NodeBlocks::Choose() {
  for (;;) {
    // Growing past the reserved capacity would move the frames, so without a slot this cache must
    // reuse one of its own.
    const bool slot = !spare_.empty() || frames_.size() < frames_.capacity();
    if (slot && (live_ < 3 || budget_->Room(frameCost_))) return Fresh();
    NodeBlocks* owner = slot ? budget_->Next() : this;
    uint32_t at = 0;
    if (!owner->Step(at, owner != this)) continue;
    // The frame still holds its old block and any changes; only a frame taken from another cache
    // is written back here.
    if (owner == this) return frames_[at];
    owner->Release(at);
  }
}

bool NodeBlocks::Step(uint32_t& frame, bool lend) {
  if (frames_.empty()) return false;
  const uint32_t at = hand_;
  hand_ = (hand_ + 1) % uint32_t(frames_.size());
  Frame& f = frames_[at];
  // With fewer than three live frames nothing is given up, so lending stops once two are left.
  if (!f.bytes || at == recent_[0] || at == recent_[1] || live_ < 3) return false;
  if (used_[at] && f.block != kNone) {
    used_[at] = 0;
    return false;
  }
  if (lend && f.changed != 0 && !lendChanged_) return false;
  frame = at;
  return true;
}

void NodeBlocks::Release(uint32_t frame) {
  Frame& f = frames_[frame];
  // Whatever the write-back says, the block is gone from here; its owner reports a failed write.
  if (f.changed != 0 && writeBack_) writeBack_(f);
  Drop(f);
  f.bytes.reset();
  // The slot stays in frames_ without bytes, so the indexes of the other frames hold.
  spare_.push_back(frame);
  --live_;
  budget_->Give(frameCost_);
}

void NodeBlocks::Assign(Frame& f, uint32_t block) {
  const uint32_t at = uint32_t(&f - frames_.data());
  if (f.block != kNone) where_[f.block] = Entry{};
  if (block >= where_.size()) where_.resize(size_t(block) + 1);
  where_[block] = Entry{f.bytes.get(), at};
  f.block = block;
  f.changed = 0;
  std::memset(f.bytes.get() + stateAt_, 0, perBlock_);
  Touch(at);
}

void NodeBlocks::Drop(Frame& f) {
  if (f.block != kNone) where_[f.block] = Entry{};
  f.block = kNone;
  f.changed = 0;
  used_[size_t(&f - frames_.data())] = 0;
}

void NodeBlocks::Clear() {
  // Changes not yet written are discarded; the frames keep their memory and their share of the
  // budget.
  for (Frame& f : frames_) {
    Drop(f);
    f.listed = false;
  }
  where_.clear();
  dirty_.clear();
  recent_[0] = recent_[1] = kNone;
}

}  // namespace mv
