// Stepping through an index in key order: left subtree, node, the node's equal chain, right
// subtree. Every climb and descent is bounded by the node count.
#include "index/index_tree.h"

namespace mv {

using tree::Side;

TreeStatus FirstEntry(IndexFile& file, uint32_t& node) {
  node = file.header().root == 0 ? 0 : tree::Leftmost(file, file.header().root);
  return file.status();
}

TreeStatus LastEntry(IndexFile& file, bool skipDuplicates, uint32_t& node) {
  node = 0;
  if (file.header().root == 0) return file.status();
  uint32_t last = tree::Rightmost(file, file.header().root);
  if (last != 0) node = skipDuplicates ? last : tree::ChainEnd(file, last);
  return file.status();
}

TreeStatus StepForward(IndexFile& file, uint32_t from, bool skipDuplicates, uint32_t& to) {
  to = 0;
  IndexNode n;
  if (!file.Read(from, n)) return file.status();
  if (!skipDuplicates && n.next != 0) {
    IndexNode d;
    if (file.Read(n.next, d)) to = d.offset;
    return file.status();
  }
  bool climbing = false;  // false: try the right subtree of n first
  for (uint32_t steps = 0; steps <= file.Bound(); ++steps) {
    if (!climbing && n.right != 0) {
      to = tree::Leftmost(file, n.right);
      return file.status();
    }
    if (n.up == 0) return file.status();  // n was the last entry
    IndexNode p;
    if (!file.Read(n.up, p)) return file.status();
    switch (tree::SideOf(p, n.offset)) {
      case Side::kLeft:
        to = p.offset;
        return file.status();
      case Side::kRight:
        climbing = true;
        break;
      case Side::kNext:
        climbing = false;  // p's chain is behind us: p's right subtree comes next
        break;
      case Side::kNone:
        file.MarkDamaged();
        return file.status();
    }
    n = p;
  }
  file.MarkDamaged();
  return file.status();
}

TreeStatus StepBack(IndexFile& file, uint32_t from, bool skipDuplicates, uint32_t& to) {
  to = 0;
  IndexNode n;
  if (!file.Read(from, n)) return file.status();
  if (n.left != 0) {
    uint32_t r = tree::Rightmost(file, n.left);
    if (r != 0) to = skipDuplicates ? r : tree::ChainEnd(file, r);
    return file.status();
  }
  for (uint32_t steps = 0; steps <= file.Bound(); ++steps) {
    if (n.up == 0) return file.status();  // n was the first entry
    IndexNode p;
    if (!file.Read(n.up, p)) return file.status();
    switch (tree::SideOf(p, n.offset)) {
      case Side::kRight:
        to = !skipDuplicates && p.next != 0 ? tree::ChainEnd(file, p.offset) : p.offset;
        return file.status();
      case Side::kLeft:
        break;
      case Side::kNext:
        to = p.offset;
        return file.status();
      case Side::kNone:
        file.MarkDamaged();
        return file.status();
    }
    n = p;
  }
  file.MarkDamaged();
  return file.status();
}

}  // namespace mv
