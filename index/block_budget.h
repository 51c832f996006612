#pragma once
// The memory that the node caches of one set's index files share (node_blocks.h): a cache takes
// a fresh frame while the budget has room, and when it has none, one clock over the frames of
// every cache of the set, a step in each in turn, chooses the frame to give up, in whichever
// file it is. A file whose blocks are used again keeps them; one whose blocks go cold gives them
// to the others.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace mv {

class NodeBlocks;

class BlockBudget {
 public:
  explicit BlockBudget(size_t bytes) : limit_(bytes) {}
  BlockBudget(const BlockBudget&) = delete;
  BlockBudget& operator=(const BlockBudget&) = delete;

  size_t Limit() const { return limit_; }
  bool Room(size_t bytes) const { return used_ + bytes <= limit_; }
  void Take(size_t bytes) { used_ += bytes; }
  void Give(size_t bytes) { used_ -= std::min(used_, bytes); }

  void Join(NodeBlocks* cache) { members_.push_back(cache); }
  void Leave(NodeBlocks* cache) {
    members_.erase(std::remove(members_.begin(), members_.end(), cache), members_.end());
    turn_ = 0;
  }
  // The cache whose frames the clock steps through next.
  NodeBlocks* Next() {
    NodeBlocks* at = members_[turn_ % members_.size()];
    turn_ = (turn_ + 1) % members_.size();
    return at;
  }

 private:
  size_t limit_;
  size_t used_ = 0;
  std::vector<NodeBlocks*> members_;
  size_t turn_ = 0;
};

}  // namespace mv
