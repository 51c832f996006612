/*
 * Checks an index image in stages that build on each other: header, tree shape, key order with
 * equal chains, heights, then free list and node totals. Nodes are decoded on first use into a map
 * the stages share, and the order walk fills the live set and entry list that the totals and
 * lookups rely on. The first failure ends the check with its message, so the entry list is
 * complete only after an empty answer. Nothing is reset between runs: use one object per Check,
 * and keep the image alive as long as the object.
 */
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
  // The subtraction cannot wrap: end equals the image size by now, and that is at least one
  // header.
  if ((header_.end - IndexHeader::kSize) % n != 0) return error_ = "end not on a node boundary";
  if (header_.root != 0) {
    if (!Load(header_.root)) return error_;
    if (nodes_[header_.root].up != 0) return error_ = "root has an up link";
    // The order matters: the heights pass reads the pre-order list that the shape pass fills.
    if (!CheckShape() || !CheckOrder() || !CheckHeights()) return error_;
  }
  if (live_.size() != header_.nodeCount)
    return error_ = "node count " + std::to_string(header_.nodeCount) + " but live " + std::to_string(live_.size());
  std::set<uint32_t> freed;
  for (uint32_t at = header_.freeHead; at != 0;) {
    // The free list is threaded through the up links. A repeated node would keep this loop going
    // forever, so it is caught before it is followed.
    if (live_.count(at) || freed.count(at)) return error_ = At("free list reaches node", at) + " twice or live";
    if (!Load(at)) return error_;
    freed.insert(at);
    at = nodes_[at].up;
  }
  // Live and freed nodes are disjoint and each fills one slot, so equal totals account for the
  // whole file. With 10 slots, 7 live and 2 freed, one slot is lost and the check fails.
  if (live_.size() + freed.size() != (header_.end - IndexHeader::kSize) / n) return error_ = "nodes neither live nor free";
  return "";
}

// Looks up the index built by the order walk, so duplicates in equal chains are found as well as
// tree nodes.
const VerifiedEntry* IndexTreeCheck::Live(uint32_t offset) const {
  auto it = orderAt_.find(offset);
  return it == orderAt_.end() ? nullptr : &order_[it->second];
}

bool IndexTreeCheck::Load(uint32_t at) {
  if (nodes_.count(at)) return true;
  const uint32_t n = uint32_t(IndexNode::SizeFor(keyLength_));
  // The sum is taken in 64 bits, as an offset near the top of the 32-bit range would otherwise
  // wrap and pass the size test.
  if (at < IndexHeader::kSize || (at - IndexHeader::kSize) % n != 0 || uint64_t(at) + n > image_.size())
    return Fail(At("link", at) + " is not a node");
  IndexNode node;
  if (!IndexNode::Decode(std::span<const uint8_t>(image_.data() + at, n), keyLength_, node))
    return Fail(At("node", at) + " length bytes");
  nodes_[at] = node;
  return true;
}

// Walks the left and right links from the root, which is level 1. A second visit to a node means a
// loop or a shared subtree.
bool IndexTreeCheck::CheckShape() {
  std::vector<std::pair<uint32_t, uint32_t>> stack{{header_.root, 1}};  // node, level
  std::set<uint32_t> reached;
  while (!stack.empty()) {
    auto [at, level] = stack.back();
    stack.pop_back();
    if (!reached.insert(at).second) return Fail(At("node", at) + " reached twice");
    depth_ = std::max(depth_, level);
    preOrder_.push_back(at);
    const IndexNode x = nodes_[at];
    for (uint32_t child : {x.right, x.left}) {
      if (child == 0) continue;
      if (!Load(child)) return false;
      if (nodes_[child].up != at) return Fail(At("child of", at) + " names another parent");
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
      at = nodes_[at].left;
      continue;
    }
    at = stack.back();
    stack.pop_back();
    const IndexNode& x = nodes_[at];
    // Keys must rise strictly from one tree node to the next: an equal key belongs in a chain. The
    // pointer to the previous key stays good while chains load more nodes, because map insertions
    // do not move elements.
    if (previous && CompareKeys(x.key, *previous) != KeyOrder::kGreater) return Fail(At("node", at) + " out of search order");
    previous = &x.key;
    if (!live_.insert(at).second) return Fail(At("node", at) + " is in a chain and in the tree");
    orderAt_[at] = order_.size();
    order_.push_back({at, x.key, x.stamp, x.equalCount});
    for (uint32_t prev = at, c = x.next; c != 0; prev = c, c = nodes_[c].next) {
      if (live_.count(c)) return Fail(At("chain of", at) + " loops");
      if (!Load(c)) return false;
      const IndexNode& d = nodes_[c];
      // A chain node's up link names the link just before it, not the tree node at the head of the
      // chain.
      if (d.up != prev || d.left || d.right || d.leftHeight || d.rightHeight || d.key != x.key)
        return Fail(At("chain node", c) + " of " + std::to_string(at) + " is not a plain duplicate");
      live_.insert(c);
      orderAt_[c] = order_.size();
      order_.push_back({c, d.key, d.stamp, d.equalCount});
    }
    at = x.right;
  }
  return true;
}

// Goes through the pre-order list backwards, so both children have their heights before the parent
// needs them. A leaf counts 1; a node with only a left leaf must store 1/0 and itself counts 2.
bool IndexTreeCheck::CheckHeights() {
  std::map<uint32_t, uint32_t> height;
  for (auto it = preOrder_.rbegin(); it != preOrder_.rend(); ++it) {
    const IndexNode& x = nodes_[*it];
    const uint32_t lh = x.left ? height[x.left] : 0, rh = x.right ? height[x.right] : 0;
    if (x.leftHeight != lh || x.rightHeight != rh)
      return Fail(At("node", *it) + " heights " + std::to_string(x.leftHeight) + "/" + std::to_string(x.rightHeight) +
                  " but subtrees " + std::to_string(lh) + "/" + std::to_string(rh));
    height[*it] = 1 + std::max(lh, rh);
  }
  return true;
}

}  // namespace mv
