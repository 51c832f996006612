// Removing a node: its newest duplicate, its only child or its right child takes its place; the
// tree is not rebalanced. The node goes on the free list with its other bytes as they were.
#include "index/index_tree.h"

namespace mv {

using tree::Side;

namespace {

bool TakeUp(IndexFile& file, uint32_t at, uint32_t up) {
  IndexNode n;
  if (!file.Read(at, n)) return false;
  n.up = up;
  file.Write(n);
  return true;
}

}  // namespace

TreeStatus Remove(IndexFile& file, uint32_t at) {
  if (!file.ok()) return file.status();
  file.ForgetFingers();  // the node may be one, and a duplicate may take a tree node's place
  IndexHeader& h = file.header();
  IndexNode x;
  if (!file.Read(at, x)) return file.status();
  // Only a live node may go: the root has no up link, every other node one that names it.
  if (h.nodeCount == 0 || (x.up == 0 && h.root != at) || (x.up != 0 && h.root == at)) {
    file.MarkDamaged();
    return file.status();
  }
  if (x.up != 0) {
    IndexNode p;
    if (!file.Read(x.up, p)) return file.status();
    if (tree::SideOf(p, at) == Side::kNone) {
      file.MarkDamaged();
      return file.status();
    }
  }

  if (x.next != 0) {
    // The newest duplicate takes the place; heights do not change.
    IndexNode d;
    if (!file.Read(x.next, d)) return file.status();
    if (d.up != at) {
      file.MarkDamaged();
      return file.status();
    }
    d.left = x.left;
    d.leftHeight = x.leftHeight;
    d.right = x.right;
    d.rightHeight = x.rightHeight;
    d.up = x.up;
    file.Write(d);
    if (x.left != 0) TakeUp(file, x.left, d.offset);
    if (x.right != 0) TakeUp(file, x.right, d.offset);
    tree::Relink(file, x.up, at, d.offset);
  } else if (x.left == 0 && x.right == 0) {
    if (x.up == 0) {
      h.root = 0;
    } else {
      IndexNode p;
      file.Read(x.up, p);
      Side side = tree::SideOf(p, at);
      tree::SetLink(p, side, 0);
      if (side == Side::kLeft) p.leftHeight = 0;
      if (side == Side::kRight) p.rightHeight = 0;
      if (side == Side::kNext) p.equalCount = 0;  // the chain's last node went
      file.Write(p);
      if (side != Side::kNext) tree::RecomputeHeightsFrom(file, p.offset);
    }
  } else if (x.left == 0 || x.right == 0) {
    const uint32_t child = x.left != 0 ? x.left : x.right;
    if (TakeUp(file, child, x.up) && tree::Relink(file, x.up, at, child)) tree::RecomputeHeightsFrom(file, child);
  } else {
    // The right child takes the place; the left subtree hangs under its leftmost node.
    if (TakeUp(file, x.right, x.up) && tree::Relink(file, x.up, at, x.right)) {
      uint32_t m = tree::Leftmost(file, x.right);
      IndexNode mn;
      if (m != 0 && file.Read(m, mn)) {
        mn.left = x.left;
        mn.leftHeight = x.leftHeight;
        file.Write(mn);
        if (TakeUp(file, x.left, m)) tree::RecomputeHeightsFrom(file, x.left);
      }
    }
  }

  x.up = h.freeHead;
  h.freeHead = at;
  --h.nodeCount;
  file.Write(x);
  if (file.current == at) file.current = 0;
  return file.status();
}

}  // namespace mv
