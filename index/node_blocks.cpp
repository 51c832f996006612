#include "index/node_blocks.h"

#include <algorithm>
#include <cstring>

namespace mv {

void NodeBlocks::Configure(uint32_t nodeLength, size_t limitBytes) {
  nodeLength_ = nodeLength;
  perBlock_ = std::max<uint32_t>(1, uint32_t(kTargetBlockBytes / nodeLength));
  blockBytes_ = perBlock_ * nodeLength;
  stateAt_ = blockBytes_ + uint32_t(kSlack);
  // What a frame costs: its bytes and marks, its bookkeeping, the allocator's header.
  const size_t perFrame = stateAt_ + perBlock_ + sizeof(Frame) + sizeof(Entry) + 2 * sizeof(void*);
  limit_ = std::max<size_t>(3, limitBytes / perFrame);
  frames_.clear();
  used_.clear();
  frames_.reserve(limit_);  // a frame never moves: callers hold frames while another is chosen
  where_.clear();
  dirty_.clear();
  hand_ = 0;
  recent_[0] = recent_[1] = kNone;
}

NodeBlocks::Frame& NodeBlocks::Choose() {
  if (frames_.size() < limit_) {
    Frame& f = frames_.emplace_back();
    f.bytes = std::make_unique<uint8_t[]>(stateAt_ + perBlock_);
    used_.push_back(0);
    return f;
  }
  for (;;) {
    const uint32_t at = hand_;
    hand_ = (hand_ + 1) % uint32_t(frames_.size());
    Frame& f = frames_[at];
    if (at == recent_[0] || at == recent_[1]) continue;
    if (used_[at] && f.block != kNone) {
      used_[at] = 0;
      continue;
    }
    return f;
  }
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
  for (Frame& f : frames_) {
    Drop(f);
    f.listed = false;
  }
  where_.clear();
  dirty_.clear();
  recent_[0] = recent_[1] = kNone;
}

}  // namespace mv
