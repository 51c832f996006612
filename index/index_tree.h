#pragma once
// The search tree of one index file: search, insert with at most one single rotation, remove
// without rebalancing, and stepping in key order (left subtree, node, its equal chain from the
// newest duplicate to the oldest, right subtree). Every operation works directly on the file
// through IndexFile, whose ReadHeader() the caller has run for the call.
#include <cstdint>
#include <string_view>

#include "index/index_file.h"
#include "index/index_key.h"

namespace mv {

struct SearchResult {
  KeyOrder order = KeyOrder::kLess;  // the last comparison; kLess with node 0 in an empty tree
  uint32_t node = 0;                 // the match, or the node a new key hangs under
  // Without a match: the tree nodes next to the key in key order, below and above it (0: none).
  uint32_t below = 0, above = 0;
};

// Never enters equal chains: a match is the tree node, the first card added with that key.
TreeStatus Search(IndexFile& file, std::string_view key, SearchResult& result);

// Inserts a node for the card; it becomes the file's current entry. Writes the header; the
// caller commits the file (an add commits all its files at once). `found`: the caller's Search
// for this key in this call, nothing having changed the tree since; else Insert searches.
TreeStatus Insert(IndexFile& file, std::string_view key, const StampBytes& stamp, uint32_t& node,
                  const SearchResult* found = nullptr);
// Where the next Insert puts its node, as the header stands: the head of the free list, else the
// end of the file.
uint32_t NextInsertNode(const IndexFile& file);

// Removes the node and puts it on the free list; the caller writes the header. The current entry
// is forgotten when it was this node.
TreeStatus Remove(IndexFile& file, uint32_t node);

// The next (previous) entry in key order, 0 when there is none. Equal chains are walked unless
// `skipDuplicates`.
TreeStatus StepForward(IndexFile& file, uint32_t from, bool skipDuplicates, uint32_t& to);
TreeStatus StepBack(IndexFile& file, uint32_t from, bool skipDuplicates, uint32_t& to);
// 0 in an empty tree.
TreeStatus FirstEntry(IndexFile& file, uint32_t& node);
TreeStatus LastEntry(IndexFile& file, bool skipDuplicates, uint32_t& node);

// Shared by the tree's parts.
namespace tree {

enum class Side { kLeft, kRight, kNext, kNone };

// Which of `parent`'s links points at `child`.
Side SideOf(const IndexNode& parent, uint32_t child);
void SetLink(IndexNode& parent, Side side, uint32_t child);
// Points the link of `up` (0: the root) that named `from` at `to`; false when none did.
bool Relink(IndexFile& file, uint32_t up, uint32_t from, uint32_t to);
// Stores exact heights from `start` up to the root (stops at an equal chain link). `settled`: a
// node on the way up whose subtree took the place of the subtree that stood there before the
// change, every node above it standing where it stood; 0 when there is none.
void RecomputeHeightsFrom(IndexFile& file, uint32_t start, uint32_t settled = 0);
// The leftmost (rightmost) tree node of the subtree at `node`.
uint32_t Leftmost(IndexFile& file, uint32_t node);
uint32_t Rightmost(IndexFile& file, uint32_t node);
// The last node of `node`'s equal chain (the node itself when it has none).
uint32_t ChainEnd(IndexFile& file, uint32_t node);
// Search's answer from the file's fingers (IndexFile::Fingers) when they give it: a key that lies
// between a finger and its neighbour, or is a finger's own. False when they do not tell.
bool SearchNear(IndexFile& file, std::string_view key, SearchResult& result);

}  // namespace tree
}  // namespace mv
