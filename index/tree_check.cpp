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
  if (header_.root != 0) {
    if (!Load(header_.root)) return error_;
    if (nodes_.table[Slot(header_.root)].up != 0) return error_ = "root has an up link";
    if (!CheckTreeQuickly()) {
      ForgetWalk();
      if (!CheckTree()) return error_;
    }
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

std::string IndexTreeCheck::LoadError(uint32_t at) const {
  if (!IsNode(at)) return At("link", at) + " is not a node";
  if (nodes_.Bad(Slot(at))) return At("node", at) + " length bytes";
  return "";
}

bool IndexTreeCheck::Load(uint32_t at) {
  std::string why = LoadError(at);
  return why.empty() || Fail(why);
}

// The invariants CheckTree checks, each where it can be seen from one node and its ancestors, so
// that nodes can be visited in any order: a batch of them is fetched together, and a large tree
// costs about as many memory waits as it has batches. A child checks its own up link and the
// height its parent gives it; a node's key lies between the keys of the ancestors it sits
// between; an equal chain's keys are compared by their summaries. It says only whether the tree
// is sound; what is wrong is named by CheckTree.
bool IndexTreeCheck::CheckTreeQuickly() {
  constexpr uint32_t kNoHeight = UINT32_MAX;
  struct Work {
    uint32_t at, parent;
    uint32_t low, high;  // the nodes whose keys this one's lies between, or 0
    uint32_t level, height;  // the height its parent gives its subtree, or kNoHeight
  };
  constexpr size_t kBatch = 32;
  std::vector<Work> stack{{header_.root, 0, 0, 0, 1, kNoHeight}};
  std::array<Work, kBatch> batch;
  while (!stack.empty()) {
    const size_t n = std::min(kBatch, stack.size());
    std::copy(stack.end() - ptrdiff_t(n), stack.end(), batch.begin());
    stack.resize(stack.size() - n);
    for (size_t i = 0; i < n; ++i)
      if (IsNode(batch[i].at)) __builtin_prefetch(&nodes_.table[Slot(batch[i].at)]);
    for (size_t i = 0; i < n; ++i) {
      const Work w = batch[i];
      if (!IsNode(w.at) || nodes_.Bad(Slot(w.at))) return false;
      const size_t x = Slot(w.at);
      CheckedNodes::Node& node = nodes_.table[x];
      if (node.marks & (kReached | kLive) || node.up != w.parent) return false;
      if (node.leftHeight == 255 || node.rightHeight == 255) return false;  // CheckTree reads them whole
      if (w.height != kNoHeight && w.height != 1u + std::max(node.leftHeight, node.rightHeight)) return false;
      if ((!node.left && node.leftHeight) || (!node.right && node.rightHeight)) return false;
      if ((w.low && nodes_.Compare(x, Slot(w.low)) <= 0) || (w.high && nodes_.Compare(x, Slot(w.high)) >= 0))
        return false;
      node.marks |= kReached | kLive;
      ++liveCount_;
      depth_ = std::max(depth_, w.level);
      for (uint32_t prev = w.at, c = node.next; c != 0; prev = c, c = nodes_.table[Slot(c)].next) {
        if (!IsNode(c) || nodes_.Bad(Slot(c)) || IsLive(c)) return false;
        const size_t d = Slot(c);
        CheckedNodes::Node& link = nodes_.table[d];
        if (link.up != prev || link.left || link.right || link.leftHeight || link.rightHeight ||
            nodes_.Summary(d) != nodes_.Summary(x))
          return false;
        link.marks |= kLive;
        ++liveCount_;
      }
      if (node.right) stack.push_back({node.right, w.at, w.at, w.high, w.level + 1, node.rightHeight});
      if (node.left) stack.push_back({node.left, w.at, w.low, w.at, w.level + 1, node.leftHeight});
    }
  }
  return true;
}

void IndexTreeCheck::ForgetWalk() {
  for (CheckedNodes::Node& node : nodes_.table) node.marks = 0;
  liveCount_ = 0;
  depth_ = 0;
}

// One walk over the tree checks its shape, its order and its heights. What it finds wrong is
// told as separate passes would find it: the first fault of the shape in parent-before-child
// order (the walk stops there: only the shape keeps it finite), else the first fault of the order
// in key order, else the last wrong heights in parent-before-child order.
bool IndexTreeCheck::CheckTree() {
  struct Frame {
    uint32_t at, level, preOrder;
    uint32_t leftHeight, rightHeight;
    uint8_t stage;  // 0: entered, 1: left subtree done, 2: right subtree done
  };
  std::string orderFault, heightsFault;
  uint32_t heightsFaultAt = 0, preOrder = 0;
  int64_t previous = -1;
  std::vector<Frame> stack{{header_.root, 1, 0, 0, 0, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const uint32_t at = f.at;
    CheckedNodes::Node& x = nodes_.table[Slot(at)];
    if (f.stage == 0) {
      if (x.marks & kReached) return Fail(At("node", at) + " reached twice");
      x.marks |= kReached;
      depth_ = std::max(depth_, f.level);
      f.preOrder = preOrder++;
      for (uint32_t child : {x.right, x.left}) {
        if (child == 0) continue;
        if (!Load(child)) return false;
        if (nodes_.table[Slot(child)].up != at) return Fail(At("child of", at) + " names another parent");
      }
      f.stage = 1;
      if (x.left) {
        stack.push_back({x.left, f.level + 1, 0, 0, 0, 0});
        continue;
      }
    }
    if (f.stage == 1) {
      if (orderFault.empty()) orderFault = InOrderStep(Slot(at), previous);
      f.stage = 2;
      if (x.right) {
        stack.push_back({x.right, f.level + 1, 0, 0, 0, 0});
        continue;
      }
    }
    const uint32_t lh = f.leftHeight, rh = f.rightHeight;
    if (heightsFault.empty() || f.preOrder >= heightsFaultAt) {
      const uint32_t storedLeft = nodes_.HeightOf(Slot(at), true), storedRight = nodes_.HeightOf(Slot(at), false);
      if (storedLeft != lh || storedRight != rh) {
        heightsFault = At("node", at) + " heights " + std::to_string(storedLeft) + "/" + std::to_string(storedRight) +
                       " but subtrees " + std::to_string(lh) + "/" + std::to_string(rh);
        heightsFaultAt = f.preOrder;
      }
    }
    stack.pop_back();
    if (!stack.empty()) (stack.back().stage == 1 ? stack.back().leftHeight : stack.back().rightHeight) = 1 + std::max(lh, rh);
  }
  if (!orderFault.empty()) return Fail(orderFault);
  if (!heightsFault.empty()) return Fail(heightsFault);
  return true;
}

// A tree node met in key order, and its equal chain.
std::string IndexTreeCheck::InOrderStep(size_t x, int64_t& previous) {
  const uint32_t at = nodes_.OffsetOf(x);
  if (previous >= 0 && nodes_.Compare(x, size_t(previous)) <= 0) return At("node", at) + " out of search order";
  previous = int64_t(x);
  if (nodes_.table[x].marks & kLive) return At("node", at) + " is in a chain and in the tree";
  nodes_.table[x].marks |= kLive;
  ++liveCount_;
  for (uint32_t prev = at, c = nodes_.table[x].next; c != 0; prev = c, c = nodes_.table[Slot(c)].next) {
    if (IsLive(c)) return At("chain of", at) + " loops";
    if (std::string why = LoadError(c); !why.empty()) return why;
    const size_t d = Slot(c);
    const CheckedNodes::Node& n = nodes_.table[d];
    const bool sameKey = nodes_.Summary(d) == nodes_.Summary(x) &&
                         (nodes_.Summary(d).Exact() || nodes_.KeyOf(d) == nodes_.KeyOf(x));
    if (n.up != prev || n.left || n.right || n.leftHeight || n.rightHeight || !sameKey)
      return At("chain node", c) + " of " + std::to_string(at) + " is not a plain duplicate";
    nodes_.table[d].marks |= kLive;
    ++liveCount_;
  }
  return "";
}

bool IndexTreeCheck::CheckFreeList(size_t slots) {
  size_t freedCount = 0;
  for (uint32_t at = header_.freeHead; at != 0;) {
    if (IsLive(at) || (IsNode(at) && (nodes_.table[Slot(at)].marks & kFreed)))
      return Fail(At("free list reaches node", at) + " twice or live");
    if (!Load(at)) return false;
    nodes_.table[Slot(at)].marks |= kFreed;
    ++freedCount;
    at = nodes_.table[Slot(at)].up;
  }
  if (liveCount_ + freedCount != slots) return Fail("nodes neither live nor free");
  return true;
}

}  // namespace mv
