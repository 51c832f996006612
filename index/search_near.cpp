// Searches that the nodes this program added lately answer without a walk from the root.
#include "index/index_tree.h"

namespace mv {
namespace tree {
namespace {

// How `key` (its first 8 bytes `prefix`) orders against the finger's key.
KeyOrder Against(std::string_view key, uint64_t prefix, const IndexFile::Finger& f) {
  if (prefix != f.prefix) return prefix < f.prefix ? KeyOrder::kLess : KeyOrder::kGreater;
  return CompareKeys(key, f.key.view());
}

// Whether the new key hangs between `low` and `high`, neighbours in key order (either may be 0:
// none), with no node between them: under whichever has no child on the side facing the other
// (a search from the root ends there).
bool HangBetween(IndexFile& file, uint32_t low, uint32_t high, SearchResult& result) {
  const uint8_t* n = low != 0 ? file.View(low) : nullptr;
  if (n && IndexNode::FieldOf(n, IndexNode::kRightAt) == 0) {
    result = {KeyOrder::kGreater, low, low, high};
    return true;
  }
  n = high != 0 ? file.View(high) : nullptr;
  if (n && IndexNode::FieldOf(n, IndexNode::kLeftAt) == 0) {
    result = {KeyOrder::kLess, high, low, high};
    return true;
  }
  return false;
}

}  // namespace

// A search answered by the recent nodes: `key` lies between the nearest finger below it and
// that finger's neighbour above (or the nearest above and its neighbour below), or is a
// finger's own. False when the fingers do not tell.
bool SearchNear(IndexFile& file, std::string_view key, SearchResult& result) {
  const std::span<const IndexFile::Finger> fingers = file.Fingers();
  if (fingers.empty()) return false;
  const uint64_t prefix = IndexFile::KeyPrefix(key);
  const IndexFile::Finger *below = nullptr, *above = nullptr;
  for (const IndexFile::Finger& f : fingers) {
    const KeyOrder o = Against(key, prefix, f);
    if (o == KeyOrder::kEqual) {  // a tree node's key: the search ends there
      result = {KeyOrder::kEqual, f.node};
      return true;
    }
    if (o == KeyOrder::kGreater && (!below || Against(f.key.view(), f.prefix, *below) == KeyOrder::kGreater)) below = &f;
    if (o == KeyOrder::kLess && (!above || Against(f.key.view(), f.prefix, *above) == KeyOrder::kLess)) above = &f;
  }
  if (below && (below->above == 0 || CompareKeys(key, below->aboveKey.view()) == KeyOrder::kLess))
    return HangBetween(file, below->node, below->above, result);
  if (above && (above->below == 0 || CompareKeys(key, above->belowKey.view()) == KeyOrder::kGreater))
    return HangBetween(file, above->below, above->node, result);
  return false;
}

}  // namespace tree
}  // namespace mv
