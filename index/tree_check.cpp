#include "index/tree_check.h"

#include <algorithm>
#include <span>
#include <utility>

#include "index/index_key.h"

namespace mv {

namespace {

std::string At(const char* what, uint32_t offset) { return std::string(what) + " " + std::to_string(offset); }

}  // namespace

std::string IndexTreeCheck::Check() {
  if (image_.size() < IndexHeader::kSize) return error_ = "short header";
  header_ = IndexHeader::Decode(std::span<const uint8_t, IndexHeader::kSize>(image_.data(), IndexHeader::kSize));
  const uint32_t n = uint32_t(IndexNode::SizeFor(keyLength_));
  if (image_[0] != 0 || header_.keyLength != keyLength_) return error_ = "header bytes";
  if (header_.end != image_.size())
    return error_ = "end " + std::to_string(header_.end) + " but file size " + std::to_string(image_.size());
  if ((header_.end - IndexHeader::kSize) % n != 0) return error_ = "end not on a node boundary";
  nodeLength_ = n;
  const size_t slots = (header_.end - IndexHeader::kSize) / n;
  nodes_.assign(slots, IndexNode{});
  loaded_.assign(slots, 0);
  live_.assign(slots, 0);
  orderAt_.assign(slots, kNotInOrder);
  if (header_.root != 0) {
    if (!Load(header_.root)) return error_;
    if (Node(header_.root).up != 0) return error_ = "root has an up link";
    if (!CheckShape() || !CheckOrder() || !CheckHeights()) return error_;
  }
  if (liveCount_ != header_.nodeCount)
    return error_ = "node count " + std::to_string(header_.nodeCount) + " but live " + std::to_string(liveCount_);
  std::vector<uint8_t> freed(slots, 0);
  size_t freedCount = 0;
  for (uint32_t at = header_.freeHead; at != 0;) {
    if (IsLive(at) || (IsNode(at) && freed[Slot(at)])) return error_ = At("free list reaches node", at) + " twice or live";
    if (!Load(at)) return error_;
    freed[Slot(at)] = 1;
    ++freedCount;
    at = Node(at).up;
  }
  if (liveCount_ + freedCount != slots) return error_ = "nodes neither live nor free";
  return "";
}

const VerifiedEntry* IndexTreeCheck::Live(uint32_t offset) const {
  if (!IsNode(offset) || Slot(offset) >= orderAt_.size() || orderAt_[Slot(offset)] == kNotInOrder) return nullptr;
  return &order_[orderAt_[Slot(offset)]];
}

bool IndexTreeCheck::Load(uint32_t at) {
  if (!IsNode(at)) return Fail(At("link", at) + " is not a node");
  const size_t slot = Slot(at);
  if (loaded_[slot]) return true;
  if (!IndexNode::Decode(std::span<const uint8_t>(image_.data() + at, nodeLength_), keyLength_, nodes_[slot]))
    return Fail(At("node", at) + " length bytes");
  loaded_[slot] = 1;
  return true;
}

bool IndexTreeCheck::CheckShape() {
  std::vector<std::pair<uint32_t, uint32_t>> stack{{header_.root, 1}};  // node, level
  std::vector<uint8_t> reached(nodes_.size(), 0);
  while (!stack.empty()) {
    auto [at, level] = stack.back();
    stack.pop_back();
    if (reached[Slot(at)]) return Fail(At("node", at) + " reached twice");
    reached[Slot(at)] = 1;
    depth_ = std::max(depth_, level);
    preOrder_.push_back(at);
    const IndexNode& x = Node(at);
    for (uint32_t child : {x.right, x.left}) {
      if (child == 0) continue;
      if (!Load(child)) return false;
      if (Node(child).up != at) return Fail(At("child of", at) + " names another parent");
      stack.push_back({child, level + 1});
    }
  }
  return true;
}

bool IndexTreeCheck::CheckOrder() {
  // In key order: left subtree, node, its equal chain, right subtree. The shape is a tree now,
  // so the walk ends.
  std::vector<uint32_t> stack;
  const std::string* previous = nullptr;
  for (uint32_t at = header_.root; at != 0 || !stack.empty();) {
    if (at != 0) {
      stack.push_back(at);
      at = Node(at).left;
      continue;
    }
    at = stack.back();
    stack.pop_back();
    const IndexNode& x = Node(at);
    if (previous && CompareKeys(x.key, *previous) != KeyOrder::kGreater) return Fail(At("node", at) + " out of search order");
    previous = &x.key;
    if (live_[Slot(at)]) return Fail(At("node", at) + " is in a chain and in the tree");
    live_[Slot(at)] = 1;
    ++liveCount_;
    orderAt_[Slot(at)] = uint32_t(order_.size());
    order_.push_back({at, x.key, x.stamp, x.equalCount});
    for (uint32_t prev = at, c = x.next; c != 0; prev = c, c = Node(c).next) {
      if (IsLive(c)) return Fail(At("chain of", at) + " loops");
      if (!Load(c)) return false;
      const IndexNode& d = Node(c);
      if (d.up != prev || d.left || d.right || d.leftHeight || d.rightHeight || d.key != x.key)
        return Fail(At("chain node", c) + " of " + std::to_string(at) + " is not a plain duplicate");
      live_[Slot(c)] = 1;
      ++liveCount_;
      orderAt_[Slot(c)] = uint32_t(order_.size());
      order_.push_back({c, d.key, d.stamp, d.equalCount});
    }
    at = x.right;
  }
  return true;
}

bool IndexTreeCheck::CheckHeights() {
  std::vector<uint32_t> height(nodes_.size(), 0);
  for (auto it = preOrder_.rbegin(); it != preOrder_.rend(); ++it) {
    const IndexNode& x = Node(*it);
    const uint32_t lh = x.left ? height[Slot(x.left)] : 0, rh = x.right ? height[Slot(x.right)] : 0;
    if (x.leftHeight != lh || x.rightHeight != rh)
      return Fail(At("node", *it) + " heights " + std::to_string(x.leftHeight) + "/" + std::to_string(x.rightHeight) +
                  " but subtrees " + std::to_string(lh) + "/" + std::to_string(rh));
    height[Slot(*it)] = 1 + std::max(lh, rh);
  }
  return true;
}

}  // namespace mv
