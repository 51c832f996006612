#pragma once
// Walks a whole index file and checks every invariant the engine keeps: search order, exact
// heights, up links, equal chains, the free list and the node count. The file is read once from
// start to end into a compact table of its nodes (tree_check_nodes.h). A first walk visits the
// nodes in batches and only says whether the tree is sound; when it is not, a walk in the order
// of parents, keys and leaves names the first fault. The walks keep their own stacks, so a tree
// of any depth is checked. Checked from an image in memory, it also gives the live entries in
// key order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/dos_io.h"
#include "index/index_format.h"
#include "index/tree_check_nodes.h"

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
  // The whole file's image; the live entries are kept for InOrder().
  IndexTreeCheck(const std::vector<uint8_t>& image, uint8_t keyLength);
  // An open index file of `size` bytes, read in pieces; InOrder() stays empty.
  IndexTreeCheck(DosIo& dos, uint16_t handle, uint32_t size, uint8_t keyLength);

  // Empty when the file is sound; else what is wrong first.
  std::string Check();

  const std::vector<VerifiedEntry>& InOrder() const { return order_; }
  const IndexHeader& header() const { return header_; }
  // The longest path from the root, in tree nodes.
  uint32_t Depth() const { return depth_; }
  uint32_t LiveCount() const { return uint32_t(liveCount_); }

  // After a sound Check(): the live nodes, by slot (offset = nodes().OffsetOf(slot)).
  CheckedNodes& nodes() { return nodes_; }
  // The slot of the node at `offset`, or -1 when no node can stand there.
  int64_t SlotOf(uint32_t offset) const { return IsNode(offset) ? int64_t(Slot(offset)) : -1; }
  bool IsLiveSlot(size_t slot) const { return (nodes_.table[slot].marks & kLive) != 0; }
  // Calls `visit(slot)` for every live node in key order, each tree node before its chain.
  template <class Visit>
  void VisitInOrder(Visit visit) const;

 private:
  bool Load(uint32_t at);
  // Node offsets stand on a grid after the header: what the walk knows of each node is kept by
  // its place there, in one flat table rather than in trees of small allocations.
  bool IsNode(uint32_t at) const {
    return at >= IndexHeader::kSize && (at - IndexHeader::kSize) % nodeLength_ == 0 &&
           uint64_t(at) + nodeLength_ <= size_;
  }
  size_t Slot(uint32_t at) const { return (at - IndexHeader::kSize) / nodeLength_; }
  bool IsLive(uint32_t at) const { return IsNode(at) && (nodes_.table[Slot(at)].marks & kLive); }
  std::string LoadError(uint32_t at) const;
  // Every tree node reached once, each child naming its parent; key order and equal chains;
  // heights from the leaves up.
  bool CheckTree();
  bool CheckTreeQuickly();  // true only when the tree is sound
  void ForgetWalk();
  std::string InOrderStep(size_t slot, int64_t& previous);
  bool CheckFreeList(size_t slots);
  bool Fail(const std::string& what) {
    error_ = what;
    return false;
  }

  static constexpr uint8_t kReached = CheckedNodes::kReached, kLive = CheckedNodes::kLive, kFreed = CheckedNodes::kFreed;
  std::unique_ptr<IndexBytes> bytes_;
  const std::vector<uint8_t>* image_ = nullptr;
  uint8_t keyLength_;
  IndexHeader header_;
  uint32_t nodeLength_ = 1;
  uint32_t size_ = 0;  // of the file
  CheckedNodes nodes_;
  size_t liveCount_ = 0;
  std::vector<VerifiedEntry> order_;
  uint32_t depth_ = 0;
  std::string error_;
};

template <class Visit>
void IndexTreeCheck::VisitInOrder(Visit visit) const {
  std::vector<uint32_t> stack;
  for (uint32_t at = header_.root; at != 0 || !stack.empty();) {
    if (at != 0) {
      stack.push_back(at);
      at = nodes_.table[Slot(at)].left;
      continue;
    }
    at = stack.back();
    stack.pop_back();
    visit(Slot(at));
    for (uint32_t c = nodes_.table[Slot(at)].next; c != 0; c = nodes_.table[Slot(c)].next) visit(Slot(c));
    at = nodes_.table[Slot(at)].right;
  }
}

}  // namespace mv
