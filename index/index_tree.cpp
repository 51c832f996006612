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
  IndexNode p;
  if (!file.Read(up, p)) return false;
  Side side = SideOf(p, from);
  if (side == Side::kNone) {
    file.MarkDamaged();
    return false;
  }
  SetLink(p, side, to);
  file.Write(p);
  return true;
}

void RecomputeHeightsFrom(IndexFile& file, uint32_t start) {
  IndexNode x;
  if (!file.Read(start, x)) return;
  uint32_t h = std::max(x.leftHeight, x.rightHeight);
  for (uint32_t steps = 0; x.up != 0; ++steps) {
    IndexNode p;
    if (steps >= file.Bound() || !file.Read(x.up, p)) return file.MarkDamaged();
    ++h;
    Side side = SideOf(p, x.offset);
    uint32_t* height = side == Side::kLeft ? &p.leftHeight : side == Side::kRight ? &p.rightHeight : nullptr;
    if (!height) return;  // x hangs in p's equal chain: no heights above it depend on it
    // The walk goes on to the root either way; a node whose height stays is not written.
    if (*height != h) {
      *height = h;
      file.Write(p);
    }
    x = p;
    h = std::max(p.leftHeight, p.rightHeight);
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
  uint32_t at = file.header().root, from = 0;
  IndexNode n;
  for (uint32_t steps = 0; at != 0; ++steps) {
    if (steps >= file.Bound() || !file.Read(at, n)) {
      file.MarkDamaged();
      break;
    }
    if (n.up != from) {  // a child that does not name its parent: not a tree
      file.MarkDamaged();
      break;
    }
    result.order = CompareKeys(key, n.key);
    result.node = at;
    if (result.order == KeyOrder::kEqual) break;
    from = at;
    at = result.order == KeyOrder::kGreater ? n.right : n.left;
  }
  if (!file.ok()) result = SearchResult{};
  return file.status();
}

namespace {

// A with its child C on its higher side: C takes A's place and A becomes C's child.
void Rotate(IndexFile& file, uint32_t aAt, uint32_t cAt) {
  IndexNode a, c;
  if (!file.Read(aAt, a) || !file.Read(cAt, c)) return;
  const uint32_t p = a.up;
  if (!tree::Relink(file, p, aAt, cAt)) return;
  a.up = cAt;
  const bool cWasRight = a.right == cAt;
  uint32_t t;
  if (cWasRight) {
    a.right = 0;
    a.rightHeight = 0;
    t = c.left;
    a.right = t;
    c.left = aAt;
  } else {
    a.left = 0;
    a.leftHeight = 0;
    t = c.right;
    a.left = t;
    c.right = aAt;
  }
  c.up = p;
  file.Write(c);
  file.Write(a);
  if (t != 0) {
    IndexNode tn;
    if (!file.Read(t, tn)) return;
    tn.up = aAt;
    file.Write(tn);
  }
  tree::RecomputeHeightsFrom(file, t != 0 ? t : aAt);
  file.WriteHeader();
}

// Adds 1 to the heights on the new node's side up the tree while they grow.
void GrowHeights(IndexFile& file, uint32_t child, uint32_t parent) {
  for (uint32_t steps = 0; parent != 0; ++steps) {
    IndexNode p;
    if (steps >= file.Bound() || !file.Read(parent, p)) return file.MarkDamaged();
    Side side = tree::SideOf(p, child);
    bool grew;
    if (side == Side::kLeft) {
      ++p.leftHeight;
      grew = p.leftHeight > p.rightHeight;
    } else if (side == Side::kRight) {
      ++p.rightHeight;
      grew = p.rightHeight > p.leftHeight;
    } else {
      return file.MarkDamaged();
    }
    file.Write(p);
    if (!grew) return;
    child = parent;
    parent = p.up;
  }
}

// The lowest ancestor of the new node whose sides differ by two or more gets the one rotation.
void Rebalance(IndexFile& file, uint32_t from) {
  for (uint32_t steps = 0; from != 0; ++steps) {
    IndexNode a;
    if (steps >= file.Bound() || !file.Read(from, a)) return file.MarkDamaged();
    uint32_t hi = std::max(a.leftHeight, a.rightHeight), lo = std::min(a.leftHeight, a.rightHeight);
    if (hi - lo >= 2) {
      uint32_t c = a.leftHeight > a.rightHeight ? a.left : a.right;
      if (c == 0) return file.MarkDamaged();  // a height without a subtree
      return Rotate(file, from, c);
    }
    from = a.up;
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

  if (h.nodeCount == 0) {
    h.root = fresh.offset;
    ++h.nodeCount;
    file.Write(fresh);
  } else {
    SearchResult found = searched ? *searched : SearchResult{};
    IndexNode n;
    if ((!searched && Search(file, fresh.key, found) != TreeStatus::kDone) || !file.Read(found.node, n))
      return file.status();
    if (found.order == KeyOrder::kGreater) {
      n.right = fresh.offset;
    } else if (found.order == KeyOrder::kLess) {
      n.left = fresh.offset;
    } else {
      fresh.next = n.next;
      fresh.equalCount = n.equalCount;
      n.next = fresh.offset;
      ++n.equalCount;
      if (fresh.next != 0) {
        IndexNode head;
        if (!file.Read(fresh.next, head)) return file.status();
        head.up = fresh.offset;
        file.Write(head);
      }
    }
    file.Write(n);
    fresh.up = n.offset;
    ++h.nodeCount;
    file.Write(fresh);
    if (found.order != KeyOrder::kEqual) GrowHeights(file, fresh.offset, n.offset);
    Rebalance(file, fresh.up);
  }
  file.current = fresh.offset;
  node = fresh.offset;
  file.WriteHeader();
  return file.status();
}

}  // namespace mv
