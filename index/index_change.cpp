// Adding, changing and deleting cards with every index of their set. Each checks everything it
// can before it touches a file, so a refused call leaves the card file and the indexes as they
// were.
#include <vector>

#include "cards/index_area.h"
#include "index/index_engine.h"
#include "index/index_tree.h"

namespace mv {
namespace {

StampBytes Bytes(const CardStamp& stamp) { return stamp.bytes; }

// The most an add at the end writes, with a log write's header for each piece: its record, the
// index area's tail moved up by its entry (a page a piece), the counters, and in each index file
// the nodes along a path of the tree (a new node and those whose links or heights change) and
// the header.
size_t AddWrites(const IndexSet& set, const CardFile& file) {
  constexpr size_t kPathNodes = 64;  // more than any tree of 2^32 nodes is deep
  constexpr size_t kPage = 4096;
  const size_t tail = size_t(IndexAreaSize(file.counters)) - kIndexEntrySize * file.counters.cards + kIndexEntrySize;
  size_t bytes = file.RecordSize() + 2 * tail + kCountersSize + (4 + 2 * tail / kPage) * kLogWriteHeaderSize;
  for (const IndexKey& key : set.keys)
    bytes += kPathNodes * (IndexNode::SizeFor(key.definition.keyLength) + kLogWriteHeaderSize) + IndexHeader::kSize +
             kLogWriteHeaderSize;
  return bytes;
}

// The key the card's text field of `key` gives; false when the card has no such field.
bool CardKey(const CardLayout& layout, const IndexKey& key, std::string& out) {
  std::string value;
  if (!layout.GetText(key.definition.name, value)) return false;
  out = MakeKey(value, key.definition.keyLength);
  return true;
}

bool HasNodeField(const CardLayout& layout, const IndexKey& key) {
  return layout.FindField(key.NodeField(), FieldType::kLong) != nullptr;
}

// kDone when no entry of the unique index `file` has `key` yet; `found` is where it would go.
IndexStatus KeyIsFree(IndexFile& file, const std::string& key, SearchResult& found) {
  if (Search(file, key, found) != TreeStatus::kDone) return IndexStatus::kIndexFileFailed;
  if (found.node != 0 && found.order == KeyOrder::kEqual) return IndexStatus::kDuplicate;
  return IndexStatus::kDone;
}

// A refusal on account of `key`, which the message names.
IndexStatus Refuse(const IndexKey& key, IndexStatus why, std::string& message) {
  message = key.definition.name;
  return why;
}

}  // namespace

IndexStatus IndexEngine::CardNode(IndexSet& set, IndexKey& key, const CardStamp& stamp, IndexNode& node,
                                  std::string& message) {
  int32_t at = 0;
  if (!set.cardFile->layout->GetLong(key.NodeField(), at)) {
    message = key.NodeField();
    return IndexStatus::kIndexFileFailed;
  }
  IndexFile& f = *key.file;
  // A node that does not carry the card's stamp belongs to another card: working on it would
  // damage that card's entry.
  if (f.ReadHeader() != TreeStatus::kDone || !f.Read(uint32_t(at), node) || node.stamp != Bytes(stamp)) {
    return Refuse(key, IndexStatus::kIndexFileFailed, message);
  }
  return IndexStatus::kDone;
}

void IndexEngine::RMS_ADD_ITEM(CardFile& file, IndexStatus& status, std::string& message) {
  IndexSet* set = Find(file);
  if (!set) {
    status = IndexStatus(uint8_t(CardStatus::kNotOpen));
    return;
  }
  CardLayout& card = *file.layout;
  std::vector<std::string> keys(set->keys.size());
  std::vector<SearchResult> where(set->keys.size());
  for (size_t i = 0; i < set->keys.size(); ++i) {
    IndexKey& key = set->keys[i];
    if (!CardKey(card, key, keys[i])) {
      status = Refuse(key, IndexStatus::kIndexFileFailed, message);
      return;
    }
    // Found before the card goes in, so that no node is left naming a card that was taken out.
    if (!HasNodeField(card, key)) {
      message = key.NodeField();
      status = IndexStatus::kNoNodeField;
      return;
    }
    // Each file is begun once for the whole add: nothing but this call writes it until the end,
    // so the unique check's search also tells the insert where the key goes.
    IndexStatus free = key.file->ReadHeader() != TreeStatus::kDone ? IndexStatus::kIndexFileFailed
                       : key.definition.Unique()              ? KeyIsFree(*key.file, keys[i], where[i])
                                                              : IndexStatus::kDone;
    if (free != IndexStatus::kDone) {
      status = Refuse(key, free, message);
      return;
    }
  }
  // The card goes in naming the nodes it is about to get, so its record is written once; a node
  // that lands elsewhere after all is set by a rewrite.
  std::vector<uint32_t> expected(set->keys.size());
  for (size_t i = 0; i < set->keys.size(); ++i) {
    expected[i] = NextInsertNode(*set->keys[i].file);
    card.SetLong(set->keys[i].NodeField(), int32_t(expected[i]));
  }

  // The log keeps every write from here on, so it must be there before the first. (A file the
  // program may not add to is refused by the store without a write.)
  if (file.accessLevel >= kLevelToAdd && !EnsureLog(*set, file)) {
    status = IndexStatus(uint8_t(CardStatus::kWriteFailed));
    return;
  }
  // Every write of the add stays pending until its commit, so that a stop leaves all of it in the
  // log or none of it in the files.
  if (set->log && set->log->MakeRoom(AddWrites(*set, file)) != kDosDone) {
    status = IndexStatus(uint8_t(CardStatus::kWriteFailed));
    return;
  }
  store_.MoveToCard(file, kMoveAfterLast);
  CardStatus added = store_.AddCard(file);
  CardStamp stamp;
  if (added == CardStatus::kDone) added = store_.GetCardStamp(file, stamp);
  if (added != CardStatus::kDone) {
    status = IndexStatus(uint8_t(added));
    return;
  }
  std::vector<uint32_t> nodes;
  // Takes the card out again with the nodes it got so far, so no index names a lost card.
  auto undo = [&](const IndexKey& key) {
    for (size_t j = 0; j < nodes.size(); ++j) {
      IndexFile& f = *set->keys[j].file;
      if (f.ReadHeader() == TreeStatus::kDone && Remove(f, nodes[j]) == TreeStatus::kDone) f.WriteHeader();
    }
    store_.DeleteCard(file);
    status = Refuse(key, IndexStatus::kIndexFileFailed, message);
  };
  bool moved = false;
  for (size_t i = 0; i < set->keys.size(); ++i) {
    IndexKey& key = set->keys[i];
    uint32_t node = 0;
    selectedSet_ = set;
    selectedKey_ = i;
    const SearchResult* searched = key.definition.Unique() ? &where[i] : nullptr;
    if (Insert(*key.file, keys[i], Bytes(stamp), node, searched) != TreeStatus::kDone) return undo(key);
    nodes.push_back(node);
    moved = moved || node != expected[i];
    card.SetLong(key.NodeField(), int32_t(node));
  }
  CardStatus written = moved ? store_.WriteCard(file) : CardStatus::kDone;
  // One commit once the card is in every index: the card file, its work file (which holds the
  // card's entry while the file is open) and each index file, in one record of the log or, without
  // one, synced side by side. Nothing depends on their order on disk: a crash before the commit
  // loses this card in each, readers check every link, and a program that stops in between
  // leaves the same files as before.
  std::vector<uint16_t> handles{file.handle, file.workHandle};
  for (const IndexKey& key : set->keys) handles.push_back(key.file->handle());
  if (!commitAtClose_)
    for (const IndexKey& key : set->keys) key.file->Flush();
  if (written == CardStatus::kDone && !commitAtClose_ && Commit(*set, handles) != kDosDone)
    return undo(set->keys.front());
  status = IndexStatus(uint8_t(written));
}

uint16_t IndexEngine::Commit(IndexSet& set, const std::vector<uint16_t>& handles) {
  return set.log && set.log->active() ? set.log->Commit() : store_.dos().CommitTogether(handles);
}

IndexSet* IndexEngine::ChangeTarget(CardFile& file, CardStamp& stamp, IndexStatus& status) {
  IndexSet* set = Find(file);
  if (!set) {
    status = IndexStatus(uint8_t(CardStatus::kNotOpen));
    return nullptr;
  }
  if (CardStatus s = store_.GetCardStamp(file, stamp); s != CardStatus::kDone) {
    status = IndexStatus(uint8_t(s));
    return nullptr;
  }
  // A rewrite or delete the store would refuse must not come after the indexes have changed.
  if (file.accessLevel < kLevelToChange) {
    status = IndexStatus(uint8_t(CardStatus::kAccessTooLow));
    return nullptr;
  }
  // Changes and deletes sync the files themselves: the log must hold nothing older than them,
  // or applying it after a crash would put old bytes back over theirs.
  if (!EnsureLog(*set, file) || (set->log && set->log->Checkpoint() != kDosDone)) {
    status = IndexStatus::kIndexFileFailed;
    return nullptr;
  }
  return set;
}

void IndexEngine::RMS_CHANGE_CARD(CardFile& file, IndexStatus& status, std::string& message) {
  CardStamp stamp;
  IndexSet* set = ChangeTarget(file, stamp, status);
  if (!set) return;
  CardLayout& card = *file.layout;
  std::vector<std::string> keys(set->keys.size());
  std::vector<uint32_t> oldNodes(set->keys.size());
  std::vector<bool> changed(set->keys.size(), false);
  for (size_t i = 0; i < set->keys.size(); ++i) {
    IndexKey& key = set->keys[i];
    if (!CardKey(card, key, keys[i])) {
      status = Refuse(key, IndexStatus::kIndexFileFailed, message);
      return;
    }
    IndexNode node;
    if ((status = CardNode(*set, key, stamp, node, message)) != IndexStatus::kDone) return;
    oldNodes[i] = node.offset;
    // Keys are compared as stored, cut to the key length: a value changed only beyond it is the
    // same key, and must not be refused as its own duplicate.
    changed[i] = CompareKeys(node.key, keys[i]) != KeyOrder::kEqual;
    if (changed[i] && key.definition.Unique()) {
      SearchResult found;
      if (IndexStatus free = KeyIsFree(*key.file, keys[i], found); free != IndexStatus::kDone) {
        status = Refuse(key, free, message);
        return;
      }
    }
  }
  for (size_t i = 0; i < set->keys.size(); ++i) {
    if (!changed[i]) continue;
    IndexKey& key = set->keys[i];
    IndexFile& f = *key.file;
    selectedSet_ = set;
    selectedKey_ = i;
    uint32_t node = 0;
    bool ok = f.ReadHeader() == TreeStatus::kDone && Remove(f, oldNodes[i]) == TreeStatus::kDone && f.WriteHeader();
    ok = ok && f.ReadHeader() == TreeStatus::kDone && Insert(f, keys[i], Bytes(stamp), node) == TreeStatus::kDone &&
         f.Commit();
    if (!ok) {
      status = Refuse(key, IndexStatus::kIndexFileFailed, message);
      return;
    }
    card.SetLong(key.NodeField(), int32_t(node));
  }
  status = IndexStatus(uint8_t(store_.WriteCard(file)));
}

void IndexEngine::RMS_DELETE_INDEX(CardFile& file, IndexStatus& status, std::string& message) {
  CardStamp stamp;
  IndexSet* set = ChangeTarget(file, stamp, status);
  if (!set) return;
  std::vector<uint32_t> nodes(set->keys.size());
  for (size_t i = 0; i < set->keys.size(); ++i) {
    IndexNode node;
    if ((status = CardNode(*set, set->keys[i], stamp, node, message)) != IndexStatus::kDone) return;
    nodes[i] = node.offset;
  }
  for (size_t i = 0; i < set->keys.size(); ++i) {
    IndexKey& key = set->keys[i];
    IndexFile& f = *key.file;
    selectedSet_ = set;
    selectedKey_ = i;
    uint32_t following = 0;
    bool ok = f.ReadHeader() == TreeStatus::kDone;
    if (ok && i == 0) ok = StepForward(f, nodes[i], false, following) == TreeStatus::kDone;
    ok = ok && Remove(f, nodes[i]) == TreeStatus::kDone && f.WriteHeader();
    if (i == 0) f.current = following;
    if (!ok) {
      status = Refuse(key, IndexStatus::kIndexFileFailed, message);
      return;
    }
  }
  status = IndexStatus(uint8_t(store_.DeleteCard(file)));
  IndexFile& first = *set->keys[0].file;
  IndexNode next;
  if (first.current != 0 && first.ReadHeader() == TreeStatus::kDone && first.Read(first.current, next)) {
    CardStamp to;
    to.bytes = next.stamp;
    store_.MoveToCard(file, kMoveToStamp, to);
  }
}

}  // namespace mv
