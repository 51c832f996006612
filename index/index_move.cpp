// Finding cards through an index: lookup, stepping in key order, and the two inspection calls.
#include <optional>

#include "index/index_engine.h"
#include "index/index_tree.h"

namespace mv {

// Last step of a lookup or a move: turns the index entry at `at` into a position in the card file,
// using the stamp stored in the node. The entry becomes current and its key goes into keyText
// before the card is looked for, so both stay changed when the card is not found, and the next
// step starts from this entry.
IndexStatus IndexEngine::Reach(IndexSet& set, IndexKey& key, uint32_t at, bool read, std::string& keyText) {
  IndexNode node;
  if (!key.file->Read(at, node)) return IndexStatus::kIndexFileFailed;
  keyText = node.key;
  key.file->current = at;
  CardStamp stamp;
  stamp.bytes = node.stamp;
  CardFile& file = *set.cardFile;
  store_.MoveToCard(file, kMoveToStamp, stamp);
  // When no card has the stamp the card file stays where it was: giving that card would be a
  // wrong answer, not a found one.
  CardStamp there;
  if (store_.GetCardStamp(file, there) != CardStatus::kDone || there != stamp) return IndexStatus::kIndexFileFailed;
  // The card store's status number is passed on unchanged as an IndexStatus.
  if (read) return IndexStatus(uint8_t(store_.ReadCard(file)));
  return IndexStatus::kDone;
}

// The key is selected before the lock and the search, so it stays selected for RMS_GET_NEXT_EQUAL
// even when the value is not found.
void IndexEngine::RMS_LOOKUP_INDEX(uint16_t flags, CardFile& file, std::string_view keyName,
                                   std::string_view keyValue, IndexStatus& status) {
  IndexSet* set = Find(file);
  if (!set) {
    status = IndexStatus(uint8_t(CardStatus::kNotOpen));
    return;
  }
  IndexKey& key = SelectKey(*set, flags, keyName);
  // A lookup walks the tree from its root: not while another program rewrites it.
  CardStore::SharedLock shared(store_, file);
  SearchResult found;
  // The order matters: the header is read only under the lock, and Search relies on the root and
  // end that ReadHeader has just checked.
  if (!shared.held() || key.file->ReadHeader() != TreeStatus::kDone || Search(*key.file, SearchKey(keyValue), found) != TreeStatus::kDone) {
    status = IndexStatus::kIndexFileFailed;
    return;
  }
  if (found.node == 0 || found.order != KeyOrder::kEqual) {
    status = IndexStatus::kKeyNotFound;
    return;
  }
  std::string ignored;
  status = Reach(*set, key, found.node, false, ignored);
}

// keyText is the value to find in a lookup and receives the key of the entry reached in every
// mode. On failure position keeps the caller's value, except for an empty index or a lookup whose
// key was found but whose card was not reached.
void IndexEngine::RMS_MOVE_IN_INDEXED_CARDFILE(uint16_t mode, uint16_t flags, CardFile& file,
                                               std::string_view keyName, IndexStatus& result,
                                               PositionStatus& position, std::string& keyText) {
  IndexSet* set = Find(file);
  if (!set) {
    result = IndexStatus(uint8_t(CardStatus::kNotOpen));
    return;
  }
  IndexKey& key = SelectKey(*set, flags, keyName);
  IndexFile& f = *key.file;
  const bool read = flags & kMoveReadCard;
  const bool skip = flags & kMoveSkipDuplicates;
  const uint16_t how = mode & kIndexMoveModeMask;
  // Any mode outside kIndexNext to kIndexLast counts as a lookup, so the branches further down see
  // only the stepping modes.
  const bool lookup = how < kIndexNext || how > kIndexLast;
  // Only a lookup takes the lock; the optional then holds it until the return, so through Reach as
  // well.
  std::optional<CardStore::SharedLock> shared;
  if (lookup) shared.emplace(store_, file);
  if ((shared && !shared->held()) || f.ReadHeader() != TreeStatus::kDone) {
    result = IndexStatus::kIndexFileFailed;
    return;
  }
  if (lookup) {
    SearchResult found;
    if (Search(f, SearchKey(keyText), found) != TreeStatus::kDone) {
      result = IndexStatus::kIndexFileFailed;
    } else if (found.node == 0 || found.order != KeyOrder::kEqual) {
      result = IndexStatus::kMoveKeyNotFound;
    } else {
      position = PositionStatus::kMoved;
      result = Reach(*set, key, found.node, read, keyText);
    }
    return;
  }
  if (f.header().root == 0) {
    result = IndexStatus::kIndexEmpty;
    position = PositionStatus::kLast;
    f.current = 0;
    return;
  }
  uint32_t to = 0;
  PositionStatus where = PositionStatus::kMoved;
  // With no current entry, a step forward starts at the first entry and a step back at the last.
  if (how == kIndexFirst || (how == kIndexNext && f.current == 0)) {
    FirstEntry(f, to);
    where = PositionStatus::kFirst;
  } else if (how == kIndexLast || (how == kIndexPrevious && f.current == 0)) {
    LastEntry(f, skip, to);
    where = PositionStatus::kLast;
  } else if (how == kIndexNext) {
    StepForward(f, f.current, skip, to);
    // Zero with a sound file means nothing follows, so the move stays where it is. With key length
    // 10 nodes are 49 bytes long, at 51, 100 and so on: if 100 is the last entry, `to` goes from 0
    // back to 100 and the position is kLast.
    if (to == 0 && f.ok()) {
      to = f.current;
      where = PositionStatus::kLast;
    }
  } else {
    StepBack(f, f.current, skip, to);
    if (to == 0 && f.ok()) {
      to = f.current;
      where = PositionStatus::kFirst;
    }
  }
  if (!f.ok() || to == 0) {
    result = IndexStatus::kIndexFileFailed;
    return;
  }
  position = where;
  result = Reach(*set, key, to, read, keyText);
}

// Steps along the chain of equal keys without moving the card file. Each success makes the node
// found current, so repeated calls walk the chain; node 0 reports its end and every failure alike.
void IndexEngine::RMS_GET_NEXT_EQUAL(uint32_t& node, CardStamp& stamp, uint32_t& equalCount) {
  node = equalCount = 0;
  stamp = CardStamp{};
  // Release clears the selection when its set is closed, so this also covers a call after the
  // close.
  if (!selectedSet_) return;
  IndexFile& f = *selectedSet_->keys[selectedKey_].file;
  IndexNode here, next;
  if (f.ReadHeader() != TreeStatus::kDone || f.current == 0 || !f.Read(f.current, here) || here.next == 0 ||
      !f.Read(here.next, next))
    return;
  f.current = next.offset;
  node = next.offset;
  stamp.bytes = next.stamp;
  equalCount = next.equalCount;
}

void IndexEngine::RMS_GET_POINTERS(uint16_t handle, uint32_t at, NodePointers& out) {
  out = NodePointers{};
  for (auto& set : sets_) {
    if (!set) continue;
    for (size_t i = 0; i < set->keys.size(); ++i) {
      IndexFile& f = *set->keys[i].file;
      if (f.handle() != handle) continue;
      IndexNode node;
      // A failed read leaves `out` cleared and the earlier selection in place.
      if (f.ReadHeader() != TreeStatus::kDone || !f.Read(at, node)) return;
      // The node shown becomes the current entry of the selected key, so RMS_GET_NEXT_EQUAL and
      // the next step go on from it.
      selectedSet_ = set.get();
      selectedKey_ = i;
      f.current = at;
      out.up = node.up;
      out.left = node.left;
      out.right = node.right;
      out.next = node.next;
      out.leftHeight = node.leftHeight;
      out.rightHeight = node.rightHeight;
      out.equalCount = node.equalCount;
      out.stamp.bytes = node.stamp;
      out.key = SearchKey(node.key);
      return;
    }
  }
}

}  // namespace mv
