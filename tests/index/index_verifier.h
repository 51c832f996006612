/*
 * Check decodes the header, walks the tree from the root and then follows the free list, stopping
 * at the first fault and returning its text. The walk fills the node map, the set of live offsets
 * and the ordered entries, on which the later counts and the accessors depend. The accessors are
 * therefore meaningful only after Check, and complete only when it returned an empty text. Nothing
 * clears these collections, so an object serves for one Check, and the image must outlive it
 * because only a reference is kept.
 */
#pragma once
// Walks a whole index file image and checks every invariant the engine keeps: search order, exact
// heights, up links, equal chains, the free list and the node count. Gives the live entries in
// key order.
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "line/text/byte_order.h"
#include "index/index_format.h"
#include "index/index_key.h"

namespace mv {

struct VerifiedEntry {
  uint32_t offset;
  std::string key;
  StampBytes stamp;
  uint32_t equalCount;
  // The offset takes part in the comparison, so the same key and stamp in another node make a
  // different entry.
  bool operator==(const VerifiedEntry&) const = default;
};

class IndexVerifier {
 public:
  IndexVerifier(const std::vector<uint8_t>& image, uint8_t keyLength) : image_(image), keyLength_(keyLength) {}

  // Empty when the file is sound; else what is wrong first.
  std::string Check() {
    // This must come first, because the fixed-size span below reads a full header.
    if (image_.size() < IndexHeader::kSize) return "short header";
    header_ = IndexHeader::Decode(std::span<const uint8_t, IndexHeader::kSize>(image_.data(), IndexHeader::kSize));
    const uint32_t n = uint32_t(IndexNode::SizeFor(keyLength_));
    if (image_[0] != 0 || header_.keyLength != keyLength_) return "header bytes";
    if (header_.end != image_.size()) return Say("end ", header_.end, " but file size ", image_.size());
    if ((header_.end - IndexHeader::kSize) % n != 0) return "end not on a node boundary";
    // A root of 0 is an empty tree. The node count must then be 0 and every node slot must be on
    // the free list.
    if (header_.root != 0) {
      if (!Load(header_.root)) return error_;
      if (nodes_[header_.root].up != 0) return "root has an up link";
      uint32_t height = 0;
      if (!Walk(header_.root, nullptr, nullptr, height)) return error_;
    }
    // Live nodes include the duplicates in chains, so the header's count is of entries, not of
    // distinct keys.
    if (live_.size() != header_.nodeCount) return Say("node count ", header_.nodeCount, " but live ", live_.size());
    std::set<uint32_t> freed;
    // A freed node keeps the link to the next free one in `up`. Remembering the offsets already
    // visited makes a list that loops end with an error.
    for (uint32_t at = header_.freeHead; at != 0;) {
      if (live_.count(at) || freed.count(at)) return Say("free list reaches node ", at, " twice or live");
      if (!Load(at)) return error_;
      freed.insert(at);
      at = nodes_[at].up;
    }
    // The two sets cannot overlap after the loop above, so equal totals account for every slot:
    // with 5 slots and 3 live nodes, 2 must be free.
    if (live_.size() + freed.size() != (header_.end - IndexHeader::kSize) / n) return "nodes neither live nor free";
    return "";
  }

  const std::vector<VerifiedEntry>& InOrder() const { return order_; }
  const IndexHeader& header() const { return header_; }
  // The node at `offset` if it is live.
  const VerifiedEntry* Live(uint32_t offset) const {
    for (const VerifiedEntry& e : order_)
      if (e.offset == offset) return &e;
    return nullptr;
  }
  // The longest path from the root, in tree nodes.
  uint32_t Depth() const { return depth_; }

 private:
  template <typename... T>
  std::string Say(T... parts) {
    std::ostringstream s;
    (s << ... << parts);
    return error_ = s.str();
  }

  bool Load(uint32_t at) {
    const uint32_t n = uint32_t(IndexNode::SizeFor(keyLength_));
    // The lower bound is tested before the unsigned subtraction, which would wrap for an offset
    // inside the header.
    if (at < IndexHeader::kSize || (at - IndexHeader::kSize) % n != 0 || at + n > image_.size()) {
      Say("link ", at, " is not a node");
      return false;
    }
    IndexNode node;
    if (!IndexNode::Decode(std::span<const uint8_t>(image_.data() + at, n), keyLength_, node)) {
      Say("node ", at, " length bytes");
      return false;
    }
    nodes_[at] = node;
    return true;
  }

  // In-order walk of the subtree at `at`; keys strictly between `low` and `high`.
  bool Walk(uint32_t at, const std::string* low, const std::string* high, uint32_t& height, uint32_t level = 1) {
    // The caller has already loaded this node. It is marked live before its children are visited,
    // so a link back to an ancestor is reported instead of being followed without end.
    if (live_.count(at)) return Say("node ", at, " reached twice"), false;
    live_.insert(at);
    depth_ = std::max(depth_, level);
    // The children get pointers to this copy's key as their bounds, so it has to last until both
    // subtrees are done.
    const IndexNode x = nodes_[at];
    // The bounds are strict and come from all ancestors, not just the parent. A second tree node
    // with an equal key fails here, since duplicates belong in the chain.
    if ((low && CompareKeys(x.key, *low) != KeyOrder::kGreater) || (high && CompareKeys(x.key, *high) != KeyOrder::kLess))
      return Say("node ", at, " out of search order"), false;
    uint32_t lh = 0, rh = 0;
    if (x.left != 0) {
      if (!Load(x.left)) return false;
      if (nodes_[x.left].up != at) return Say("left child of ", at, " names another parent"), false;
      if (!Walk(x.left, low, &x.key, lh, level + 1)) return false;
    }
    order_.push_back({at, x.key, x.stamp, x.equalCount});
    for (uint32_t prev = at, c = x.next; c != 0; prev = c, c = nodes_[c].next) {
      if (live_.count(c)) return Say("chain of ", at, " loops"), false;
      if (!Load(c)) return false;
      const IndexNode& d = nodes_[c];
      // In a chain, `up` names the node before it, which for the first duplicate is the tree node
      // itself.
      if (d.up != prev || d.left || d.right || d.leftHeight || d.rightHeight || d.key != x.key)
        return Say("chain node ", c, " of ", at, " is not a plain duplicate"), false;
      live_.insert(c);
      order_.push_back({c, d.key, d.stamp, d.equalCount});
    }
    if (x.right != 0) {
      if (!Load(x.right)) return false;
      if (nodes_[x.right].up != at) return Say("right child of ", at, " names another parent"), false;
      if (!Walk(x.right, &x.key, high, rh, level + 1)) return false;
    }
    // A missing side counts as 0 and a leaf returns 1, so a node with just a left leaf must record
    // 1/0 and itself returns 2.
    if (x.leftHeight != lh || x.rightHeight != rh)
      return Say("node ", at, " heights ", x.leftHeight, "/", x.rightHeight, " but subtrees ", lh, "/", rh), false;
    height = 1 + std::max(lh, rh);
    return true;
  }

  const std::vector<uint8_t>& image_;
  uint8_t keyLength_;
  IndexHeader header_;
  std::map<uint32_t, IndexNode> nodes_;
  std::set<uint32_t> live_;
  std::vector<VerifiedEntry> order_;
  uint32_t depth_ = 0;
  std::string error_;
};

}  // namespace mv
