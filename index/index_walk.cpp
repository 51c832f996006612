// Stepping through an index in key order: left subtree, node, the node's equal chain, right
// subtree. Every climb and descent is bounded by the node count.
#include "index/index_tree.h"
#include "line/text/byte_order.h"

namespace mv {

using tree::Side;

namespace {

// One step up from `n`: its parent and the side `n` hangs on. False when `n` is the root, the
// parent cannot be read, or the parent does not hold `n` (the file is then marked damaged).
bool Up(IndexFile& file, const IndexNode& n, IndexNode& parent, Side& side) {
  if (n.up == 0 || !file.Read(n.up, parent)) return false;
  side = tree::SideOf(parent, n.offset);
  if (side != Side::kNone) return true;
  file.MarkDamaged();
  return false;
}

}  // namespace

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
  // Most steps of a walk go along an equal chain: only the link is looked at, the node checked
  // as a read checks it, and the caller reads the node reached for what it holds.
  const uint8_t* bytes = file.View(from);
  if (!bytes) return file.status();
  const uint32_t next = GetLe32(std::span(bytes, IndexNode::kNextAt + 4), IndexNode::kNextAt);
  if (!skipDuplicates && next != 0) {
    if (file.View(next)) to = next;
    return file.status();
  }
  IndexNode n;
  if (!file.Read(from, n)) return file.status();
  bool climbing = false;  // false: try the right subtree of n first
  for (uint32_t steps = 0; steps <= file.Bound(); ++steps) {
    if (!climbing && n.right != 0) {
      to = tree::Leftmost(file, n.right);
      return file.status();
    }
    IndexNode p;
    Side side = Side::kNone;
    if (!Up(file, n, p, side)) return file.status();  // at the root, n was the last entry
    if (side == Side::kLeft) {
      to = p.offset;
      return file.status();
    }
    climbing = side == Side::kRight;  // from p's chain: p's right subtree comes next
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
    IndexNode p;
    Side side = Side::kNone;
    if (!Up(file, n, p, side)) return file.status();  // at the root, n was the first entry
    if (side == Side::kRight) {
      to = !skipDuplicates && p.next != 0 ? tree::ChainEnd(file, p.offset) : p.offset;
      return file.status();
    }
    if (side == Side::kNext) {
      to = p.offset;
      return file.status();
    }
    n = p;
  }
  file.MarkDamaged();
  return file.status();
}

}  // namespace mv
