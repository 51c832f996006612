#include "index/tree_check.h"

#include <algorithm>
#include <span>
#include <utility>

#include "index/index_key.h"

namespace mv {

namespace {

std::string At(const char* what, uint32_t offset) { return std::string(what) + " " + std::to_string(offset); }

}  // namespace

IndexTreeCheck::IndexTreeCheck(const std::vector<uint8_t>& image, uint8_t keyLength)
    : bytes_(std::make_unique<ImageBytes>(image)), image_(&image), keyLength_(keyLength) {}

IndexTreeCheck::IndexTreeCheck(DosIo& dos, uint16_t handle, uint32_t size, uint8_t keyLength)
    : bytes_(std::make_unique<DosFileBytes>(dos, handle, size)), keyLength_(keyLength) {}

std::string IndexTreeCheck::Check() {
  const uint32_t size = size_ = bytes_->Size();
  std::array<uint8_t, IndexHeader::kSize> head{};
  if (size < IndexHeader::kSize) return error_ = "short header";
  if (!bytes_->Read(0, head)) return error_ = "cannot be read";
  header_ = IndexHeader::Decode(head);
  const uint32_t n = uint32_t(IndexNode::SizeFor(keyLength_));
  if (head[0] != 0 || header_.keyLength != keyLength_) return error_ = "header bytes";
  if (header_.end != size) return error_ = "end " + std::to_string(header_.end) + " but file size " + std::to_string(size);
  if ((header_.end - IndexHeader::kSize) % n != 0) return error_ = "end not on a node boundary";
  nodeLength_ = n;
  const size_t slots = (header_.end - IndexHeader::kSize) / n;
  if (!nodes_.Load(*bytes_, keyLength_, slots)) return error_ = "cannot be read";
  marks_.assign(slots, 0);
  if (header_.root != 0) {
    if (!Load(header_.root)) return error_;
    if (nodes_.up[Slot(header_.root)] != 0) return error_ = "root has an up link";
    if (!CheckShape() || !CheckOrder() || !CheckHeights()) return error_;
  }
  if (liveCount_ != header_.nodeCount)
    return error_ = "node count " + std::to_string(header_.nodeCount) + " but live " + std::to_string(liveCount_);
  if (!CheckFreeList(slots)) return error_;
  if (image_) {
    order_.reserve(liveCount_);
    VisitInOrder([&](size_t s) {
      IndexNode x;
      const uint32_t at = nodes_.OffsetOf(s);
      IndexNode::Decode(std::span<const uint8_t>(image_->data() + at, nodeLength_), keyLength_, x);
      order_.push_back({at, x.key, x.stamp, x.equalCount});
    });
  }
  return "";
}

bool IndexTreeCheck::Load(uint32_t at) {
  if (!IsNode(at)) return Fail(At("link", at) + " is not a node");
  if (nodes_.Bad(Slot(at))) return Fail(At("node", at) + " length bytes");
  return true;
}

bool IndexTreeCheck::CheckShape() {
  // Parents before children, the left subtree before the right.
  std::vector<std::pair<uint32_t, uint32_t>> stack{{header_.root, 1}};  // node, level
  while (!stack.empty()) {
    auto [at, level] = stack.back();
    stack.pop_back();
    uint8_t& mark = marks_[Slot(at)];
    if (mark & kReached) return Fail(At("node", at) + " reached twice");
    mark |= kReached;
    depth_ = std::max(depth_, level);
    for (uint32_t child : {nodes_.right[Slot(at)], nodes_.left[Slot(at)]}) {
      if (child == 0) continue;
      if (!Load(child)) return false;
      if (nodes_.up[Slot(child)] != at) return Fail(At("child of", at) + " names another parent");
      stack.push_back({child, level + 1});
    }
  }
  return true;
}

bool IndexTreeCheck::CheckOrder() {
  // In key order: left subtree, node, its equal chain, right subtree. The shape is a tree now,
  // so the walk ends.
  std::vector<uint32_t> stack;
  int64_t previous = -1;
  for (uint32_t at = header_.root; at != 0 || !stack.empty();) {
    if (at != 0) {
      stack.push_back(at);
      at = nodes_.left[Slot(at)];
      continue;
    }
    at = stack.back();
    stack.pop_back();
    const size_t x = Slot(at);
    if (previous >= 0 && nodes_.Compare(x, size_t(previous)) <= 0) return Fail(At("node", at) + " out of search order");
    previous = int64_t(x);
    if (marks_[x] & kLive) return Fail(At("node", at) + " is in a chain and in the tree");
    marks_[x] |= kLive;
    ++liveCount_;
    for (uint32_t prev = at, c = nodes_.next[x]; c != 0; prev = c, c = nodes_.next[Slot(c)]) {
      if (IsLive(c)) return Fail(At("chain of", at) + " loops");
      if (!Load(c)) return false;
      const size_t d = Slot(c);
      const bool sameKey = nodes_.Summary(d) == nodes_.Summary(x) &&
                           (nodes_.Summary(d).Exact() || nodes_.KeyOf(d) == nodes_.KeyOf(x));
      if (nodes_.up[d] != prev || nodes_.left[d] || nodes_.right[d] || nodes_.heights[2 * d] ||
          nodes_.heights[2 * d + 1] || !sameKey)
        return Fail(At("chain node", c) + " of " + std::to_string(at) + " is not a plain duplicate");
      marks_[d] |= kLive;
      ++liveCount_;
    }
    at = nodes_.right[x];
  }
  return true;
}

bool IndexTreeCheck::CheckHeights() {
  // From the leaves up, the right subtree before the left: the first node found wrong is the
  // one found first going back from the last node in parent-before-child order.
  struct Frame {
    uint32_t at;
    uint8_t stage;  // 0: nothing done, 1: right subtree under way, 2: left subtree under way
    uint32_t leftHeight, rightHeight;
  };
  std::vector<Frame> stack{{header_.root, 0, 0, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const size_t x = Slot(f.at);
    if (f.stage == 0) {
      f.stage = 1;
      if (nodes_.right[x]) {
        stack.push_back({nodes_.right[x], 0, 0, 0});
        continue;
      }
    }
    if (f.stage == 1) {
      f.stage = 2;
      if (nodes_.left[x]) {
        stack.push_back({nodes_.left[x], 0, 0, 0});
        continue;
      }
    }
    const uint32_t lh = f.leftHeight, rh = f.rightHeight, at = f.at;
    const uint32_t storedLeft = nodes_.HeightOf(x, true), storedRight = nodes_.HeightOf(x, false);
    if (storedLeft != lh || storedRight != rh)
      return Fail(At("node", at) + " heights " + std::to_string(storedLeft) + "/" + std::to_string(storedRight) +
                  " but subtrees " + std::to_string(lh) + "/" + std::to_string(rh));
    stack.pop_back();
    if (!stack.empty()) (stack.back().stage == 1 ? stack.back().rightHeight : stack.back().leftHeight) = 1 + std::max(lh, rh);
  }
  return true;
}

bool IndexTreeCheck::CheckFreeList(size_t slots) {
  size_t freedCount = 0;
  for (uint32_t at = header_.freeHead; at != 0;) {
    if (IsLive(at) || (IsNode(at) && (marks_[Slot(at)] & kFreed)))
      return Fail(At("free list reaches node", at) + " twice or live");
    if (!Load(at)) return false;
    marks_[Slot(at)] |= kFreed;
    ++freedCount;
    at = nodes_.up[Slot(at)];
  }
  if (liveCount_ + freedCount != slots) return Fail("nodes neither live nor free");
  return true;
}

}  // namespace mv
