#pragma once
// Walks a whole index file image and checks every invariant the engine keeps: search order,
// exact heights, up links, equal chains, the free list and the node count. Gives the live entries
// in key order. The walk keeps its own stack, so a tree of any depth is checked.
#include <cstdint>
#include <string>
#include <vector>

#include "index/index_format.h"

namespace mv {

struct VerifiedEntry {
  uint32_t offset;
  std::string key;
  StampBytes stamp;
  uint32_t equalCount;
  bool operator==(const VerifiedEntry&) const = default;
};

class IndexTreeCheck {
 public:
  IndexTreeCheck(const std::vector<uint8_t>& image, uint8_t keyLength) : image_(image), keyLength_(keyLength) {}

  // Empty when the file is sound; else what is wrong first.
  std::string Check();

  const std::vector<VerifiedEntry>& InOrder() const { return order_; }
  const IndexHeader& header() const { return header_; }
  // The live entry at `offset`, or null.
  const VerifiedEntry* Live(uint32_t offset) const;
  // The longest path from the root, in tree nodes.
  uint32_t Depth() const { return depth_; }

 private:
  bool Load(uint32_t at);
  // Node offsets stand on a grid after the header: what the walk knows of each node is kept by
  // its place there, in flat tables rather than in trees of small allocations.
  bool IsNode(uint32_t at) const {
    return at >= IndexHeader::kSize && (at - IndexHeader::kSize) % nodeLength_ == 0 &&
           uint64_t(at) + nodeLength_ <= image_.size();
  }
  size_t Slot(uint32_t at) const { return (at - IndexHeader::kSize) / nodeLength_; }
  const IndexNode& Node(uint32_t at) const { return nodes_[Slot(at)]; }
  bool IsLive(uint32_t at) const { return IsNode(at) && live_[Slot(at)]; }
  bool CheckShape();    // every tree node reached once, each child naming its parent
  bool CheckOrder();    // key order, equal chains
  bool CheckHeights();  // from the leaves up
  bool Fail(const std::string& what) {
    error_ = what;
    return false;
  }

  const std::vector<uint8_t>& image_;
  uint8_t keyLength_;
  IndexHeader header_;
  uint32_t nodeLength_ = 1;
  std::vector<IndexNode> nodes_;   // per slot, once loaded
  std::vector<uint8_t> loaded_;    // per slot
  std::vector<uint8_t> live_;      // per slot: in the tree or in an equal chain
  size_t liveCount_ = 0;
  std::vector<uint32_t> preOrder_;  // tree nodes, parents before children
  std::vector<VerifiedEntry> order_;
  static constexpr uint32_t kNotInOrder = UINT32_MAX;
  std::vector<uint32_t> orderAt_;  // per slot: the entry's place in order_
  uint32_t depth_ = 0;
  std::string error_;
};

}  // namespace mv
