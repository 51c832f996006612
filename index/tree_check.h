#pragma once
// Walks a whole index file image and checks every invariant the engine keeps: search order,
// exact heights, up links, equal chains, the free list and the node count. Gives the live entries
// in key order. The walk keeps its own stack, so a tree of any depth is checked.
#include <cstdint>
#include <map>
#include <set>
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
  std::map<uint32_t, IndexNode> nodes_;
  std::set<uint32_t> live_;
  std::vector<uint32_t> preOrder_;  // tree nodes, parents before children
  std::vector<VerifiedEntry> order_;
  std::map<uint32_t, size_t> orderAt_;
  uint32_t depth_ = 0;
  std::string error_;
};

}  // namespace mv
