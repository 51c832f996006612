#include "index/index_tree.h"

#include <algorithm>
#include <limits>

namespace mv {
namespace tree {

Side SideOf(const IndexNode& parent, uint32_t child) {
  if (child != 0 && parent.left == child) return Side::kLeft;
  if (child != 0 && parent.right == child) return Side::kRight;
  if (child != 0 && parent.next == child) return Side::kNext;
  return Side::kNone;
}

void SetLink(IndexNode& parent, Side side, uint32_t child) {
  if (side == Side::kLeft) parent.left = child;
  if (side == Side::kRight) parent.right = child;
  if (side == Side::kNext) parent.next = child;
}

bool Relink(IndexFile& file, uint32_t up, uint32_t from, uint32_t to) {
  if (up == 0) {
    file.header().root = to;
    return true;
  }
  const uint8_t* p = file.View(up);
  if (!p) return false;
  size_t link = 0;
  for (size_t at : {IndexNode::kLeftAt, IndexNode::kRightAt, IndexNode::kNextAt})
    if (from != 0 && IndexNode::FieldOf(p, at) == from) {
      link = at;
      break;
    }
  if (link == 0) {
    file.MarkDamaged();
    return false;
  }
  file.SetField(up, link, to);
  return true;
}

void RecomputeHeightsFrom(IndexFile& file, uint32_t start, uint32_t settled) {
  // Past `settled`, each node up the path stands where it stood before the change, so its stored
  // height is that of the subtree there before. In a tree whose heights are all exact, a height
  // found unchanged there means nothing above it changes either, and the walk can end.
  const bool mayEnd = settled != 0 && file.HeightsExact();
  bool past = false;
  const uint8_t* x = file.View(start);
  if (!x) return;
  uint32_t h = std::max(IndexNode::FieldOf(x, IndexNode::kLeftHeightAt), IndexNode::FieldOf(x, IndexNode::kRightHeightAt));
  for (uint32_t steps = 0, at = start, up = IndexNode::FieldOf(x, IndexNode::kUpAt); up != 0; ++steps) {
    const uint8_t* p = steps < file.Bound() ? file.View(up) : nullptr;
    if (!p) return file.MarkDamaged();
    ++h;
    uint32_t left = IndexNode::FieldOf(p, IndexNode::kLeftHeightAt), right = IndexNode::FieldOf(p, IndexNode::kRightHeightAt);
    const uint32_t above = IndexNode::FieldOf(p, IndexNode::kUpAt);
    past = past || at == settled;
    uint32_t* height;
    size_t field;
    if (IndexNode::FieldOf(p, IndexNode::kLeftAt) == at) {
      height = &left, field = IndexNode::kLeftHeightAt;
    } else if (IndexNode::FieldOf(p, IndexNode::kRightAt) == at) {
      height = &right, field = IndexNode::kRightHeightAt;
    } else {
      return;  // x hangs in p's equal chain: no heights above it depend on it
    }
    if (*height == h && past && mayEnd) return;
    if (*height != h) file.SetField(up, field, *height = h);
    // A node whose height stays is not written.
    h = std::max(left, right);
    at = up;
    up = above;
  }
}

namespace {

// Follows one link down and checks that the node reached names `from` as its up link.
bool ReadBelow(IndexFile& file, uint32_t from, uint32_t at, IndexNode& node) {
  if (!file.Read(at, node)) return false;
  if (node.up != from) {
    file.MarkDamaged();
    return false;
  }
  return true;
}

uint32_t Descend(IndexFile& file, uint32_t node, bool left) {
  IndexNode n;
  if (!file.Read(node, n)) return 0;
  for (uint32_t steps = 0;; ++steps) {
    uint32_t child = left ? n.left : n.right;
    if (child == 0) return n.offset;
    if (steps >= file.Bound() || !ReadBelow(file, n.offset, child, n)) {
      file.MarkDamaged();
      return 0;
    }
  }
}

}  // namespace

uint32_t Leftmost(IndexFile& file, uint32_t node) { return Descend(file, node, true); }
uint32_t Rightmost(IndexFile& file, uint32_t node) { return Descend(file, node, false); }

uint32_t ChainEnd(IndexFile& file, uint32_t node) {
  IndexNode n;
  if (!file.Read(node, n)) return 0;
  for (uint32_t steps = 0; n.next != 0; ++steps) {
    if (steps >= file.Bound() || !ReadBelow(file, n.offset, n.next, n)) {
      file.MarkDamaged();
      return 0;
    }
  }
  return n.offset;
}

}  // namespace tree

using tree::Side;

TreeStatus Search(IndexFile& file, std::string_view key, SearchResult& result) {
  result = SearchResult{};
  if (tree::SearchNear(file, key, result)) return file.status();
  uint32_t at = file.header().root, from = 0;
  for (uint32_t steps = 0; at != 0; ++steps) {
    const uint8_t* n = steps < file.Bound() ? file.View(at) : nullptr;
    // No node, or a child that does not name its parent: not a tree.
    if (!n || IndexNode::FieldOf(n, IndexNode::kUpAt) != from) {
      file.MarkDamaged();
      break;
    }
    result.order = CompareStoredKey(key, n + IndexNode::kKeyAt, file.keyLength());
    result.node = at;
    if (result.order == KeyOrder::kEqual) break;
    (result.order == KeyOrder::kGreater ? result.below : result.above) = at;
    from = at;
    at = IndexNode::FieldOf(n, result.order == KeyOrder::kGreater ? IndexNode::kRightAt : IndexNode::kLeftAt);
  }
  if (!file.ok() || result.order == KeyOrder::kEqual) result.below = result.above = 0;
  if (!file.ok()) result = SearchResult{};
  return file.status();
}

namespace {

// A with its child C on its higher side: C takes A's place and A becomes C's child.
void Rotate(IndexFile& file, uint32_t aAt, uint32_t cAt) {
  const uint8_t* a = file.View(aAt);
  const uint8_t* c = a ? file.View(cAt) : nullptr;
  if (!c) return;
  const uint32_t p = IndexNode::FieldOf(a, IndexNode::kUpAt);
  const bool cWasRight = IndexNode::FieldOf(a, IndexNode::kRightAt) == cAt;
  // A's side that held C takes C's inner subtree T, its height stored anew below.
  const size_t aSide = cWasRight ? IndexNode::kRightAt : IndexNode::kLeftAt;
  const size_t aSideHeight = cWasRight ? IndexNode::kRightHeightAt : IndexNode::kLeftHeightAt;
  const size_t cInner = cWasRight ? IndexNode::kLeftAt : IndexNode::kRightAt;
  const uint32_t t = IndexNode::FieldOf(c, cInner);
  if (!tree::Relink(file, p, aAt, cAt)) return;
  file.SetField(cAt, cInner, aAt);
  file.SetField(cAt, IndexNode::kUpAt, p);
  file.SetField(aAt, IndexNode::kUpAt, cAt);
  file.SetField(aAt, aSide, t);
  file.SetField(aAt, aSideHeight, 0);
  if (t != 0 && file.View(t)) file.SetField(t, IndexNode::kUpAt, aAt);
  if (!file.ok()) return;
  // C stands where A stood: from its parent up, the nodes are where they were.
  tree::RecomputeHeightsFrom(file, t != 0 ? t : aAt, cAt);
  file.WriteHeader();
}

// One walk up from the new node's parent: while `grow`, adds 1 to the heights on the new node's
// side (growing stops where that side does not become the higher); the lowest ancestor whose
// sides then differ by two or more gets the one rotation. Walking on past that ancestor while
// heights still grow would change nothing that stays: the rotation stores exact heights from
// there up to the root.
void GrowAndRebalance(IndexFile& file, uint32_t child, uint32_t parent, bool grow) {
  for (uint32_t steps = 0; parent != 0; ++steps) {
    const uint8_t* p = steps < file.Bound() ? file.View(parent) : nullptr;
    if (!p) return file.MarkDamaged();
    uint32_t lh = IndexNode::FieldOf(p, IndexNode::kLeftHeightAt), rh = IndexNode::FieldOf(p, IndexNode::kRightHeightAt);
    const uint32_t left = IndexNode::FieldOf(p, IndexNode::kLeftAt), right = IndexNode::FieldOf(p, IndexNode::kRightAt);
    const uint32_t up = IndexNode::FieldOf(p, IndexNode::kUpAt);
    if (grow) {
      if (child != 0 && left == child) {
        file.SetField(parent, IndexNode::kLeftHeightAt, ++lh);
        grow = lh > rh;
      } else if (child != 0 && right == child) {
        file.SetField(parent, IndexNode::kRightHeightAt, ++rh);
        grow = rh > lh;
      } else {
        return file.MarkDamaged();
      }
    }
    if (std::max(lh, rh) - std::min(lh, rh) >= 2) {
      uint32_t c = lh > rh ? left : right;
      if (c == 0) return file.MarkDamaged();  // a height without a subtree
      return Rotate(file, parent, c);
    }
    child = parent;
    parent = up;
  }
}

}  // namespace

uint32_t NextInsertNode(const IndexFile& file) {
  const IndexHeader& h = file.header();
  return h.freeHead != 0 ? h.freeHead : h.end;
}

TreeStatus Insert(IndexFile& file, std::string_view key, const StampBytes& stamp, uint32_t& node,
                  const SearchResult* searched) {
  node = 0;
  if (!file.ok()) return file.status();
  IndexHeader& h = file.header();
  IndexNode fresh;
  if (!file.CheckFreeList()) return file.status();
  if (h.freeHead != 0) {
    IndexNode freed;
    if (!file.Read(h.freeHead, freed)) return file.status();
    fresh.offset = h.freeHead;
    h.freeHead = freed.up;
  } else {
    // File offsets travel to DOS as signed 32-bit values.
    if (h.end > uint32_t(std::numeric_limits<int32_t>::max()) - file.nodeLength()) return TreeStatus::kWriteFailed;
    fresh.offset = h.end;
    h.end += file.nodeLength();
  }
  fresh.stamp = stamp;
  fresh.key = std::string(key.substr(0, file.keyLength()));

  bool inTree = true;  // not a duplicate in an equal chain
  SearchResult found;
  if (h.nodeCount == 0) {
    h.root = fresh.offset;
    ++h.nodeCount;
    file.Write(fresh);
  } else {
    if (searched) found = *searched;
    if (!searched && Search(file, fresh.key, found) != TreeStatus::kDone) return file.status();
    const uint8_t* n = file.View(found.node);
    if (!n) return file.status();
    if (found.order == KeyOrder::kGreater) {
      file.SetField(found.node, IndexNode::kRightAt, fresh.offset);
    } else if (found.order == KeyOrder::kLess) {
      file.SetField(found.node, IndexNode::kLeftAt, fresh.offset);
    } else {
      inTree = false;
      fresh.next = IndexNode::FieldOf(n, IndexNode::kNextAt);
      fresh.equalCount = IndexNode::FieldOf(n, IndexNode::kCountAt);
      if (fresh.next != 0) {
        if (!file.View(fresh.next)) return file.status();
        file.SetField(fresh.next, IndexNode::kUpAt, fresh.offset);
      }
      file.SetField(found.node, IndexNode::kNextAt, fresh.offset);
      file.SetField(found.node, IndexNode::kCountAt, fresh.equalCount + 1);
    }
    if (!file.ok()) return file.status();
    fresh.up = found.node;
    ++h.nodeCount;
    file.Write(fresh);
    GrowAndRebalance(file, fresh.offset, found.node, found.order != KeyOrder::kEqual);
  }
  file.current = fresh.offset;
  node = fresh.offset;
  file.WriteHeader();
  if (file.ok() && inTree) {
    // The neighbours' keys, for searches between them later.
    std::string belowKey, aboveKey;
    IndexNode neighbour;
    if (found.below != 0 && file.Read(found.below, neighbour)) belowKey = neighbour.key;
    if (found.above != 0 && file.Read(found.above, neighbour)) aboveKey = neighbour.key;
    if (file.ok()) file.AddFinger(fresh.offset, fresh.key, found.below, belowKey, found.above, aboveKey);
  }
  return file.status();
}

}  // namespace mv
