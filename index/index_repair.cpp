/*
 * Compares each index file with the cards it should list, changes what differs, then runs the
 * catalog check again for the verdict. RepairIndexes gives up early when the card file itself has
 * problems or the definitions cannot be read; otherwise it runs RepairKey for one key after
 * another over a single open card file. RepairKey lets each card claim its node from a map taken
 * from the index image, and what is still in the map after the last card is a stray.
 */
#include "index/index_repair.h"

#include <unordered_map>

#include "cards/card_file_facts.h"
#include "cards/card_store.h"
#include "index/catalog_check.h"
#include "index/definition_file.h"
#include "index/index_file.h"
#include "index/index_set.h"
#include "index/index_tree.h"
#include "index/tree_check.h"

namespace mv {

namespace {

uint16_t ReadImage(DosIo& dos, const std::string& path, std::vector<uint8_t>& bytes) {
  DosHandle handle(dos);
  if (uint16_t e = dos.Open(path, kDosReadOnly, handle.get())) return e;
  uint32_t size = 0;
  if (uint16_t e = dos.Size(handle.get(), size)) return e;
  bytes.resize(size);
  // An empty file still asks for a block of one byte; a large one is held to kDosMaxTransfer.
  DosBlock buffer(dos, std::min<size_t>(size ? size : 1, kDosMaxTransfer));
  if (!buffer.ok()) return buffer.error();
  return ReadAt(dos, handle.get(), 0, bytes, buffer);
}

// One key's index file against every card: missing nodes added, strays removed, "_IDX" fields
// set. A damaged tree is first replaced by an empty one. False when a write failed.
bool RepairKey(DosIo& dos, CardStore& store, CardFile& file, const std::string& path, const KeyDefinition& key,
               IndexRepair& out) {
  std::vector<uint8_t> image;
  IndexTreeCheck tree(image, key.keyLength);
  const bool readable = ReadImage(dos, path, image) == kDosDone;
  // A file that cannot be read counts as damaged too, so it is created anew below.
  const bool sound = readable && tree.Check().empty();
  // stamp -> node and its key, of the nodes no card has claimed yet
  std::unordered_map<uint64_t, std::pair<uint32_t, std::string>> nodeOf;
  // Without a sound tree the map stays empty: every card then takes the insert path and the stray
  // loop has nothing to do.
  if (sound)
    for (const VerifiedEntry& e : tree.InOrder()) {
      CardStamp s;
      s.bytes = e.stamp;
      // The offsets kept here stay valid through the changes below, because Remove and Insert
      // relink nodes but never move them.
      nodeOf.emplace(s.Key(), std::make_pair(e.offset, e.key));
    }

  DosHandle handle(dos);
  if ((sound ? dos.Open(path, kDosReadWrite, handle.get()) : dos.Create(path, kDosAttrNormal, handle.get())) != kDosDone)
    return false;
  DosBlock buffer(dos, IndexNode::kMaxSize);
  if (!buffer.ok()) return false;
  IndexFile index(dos, buffer, handle.get(), key.keyLength);
  if (!sound) {
    index.header() = IndexFile::NewHeader(key.name, key.keyLength);
    if (!index.WriteHeader() || !index.Commit()) return false;
    out.done.push_back(path + ": the damaged tree is built again from the cards");
  }

  const std::string nodeField = key.name + "_IDX";
  uint32_t added = 0, removed = 0, fields = 0;
  for (store.MoveToCard(file, kMoveFirst); store.ReadCard(file) == CardStatus::kDone; store.MoveToCard(file, kMoveNext)) {
    CardStamp stamp;
    store.GetCardStamp(file, stamp);
    std::string value;
    file.layout->GetText(key.name, value);
    const std::string cardKey = MakeKey(value, key.keyLength);
    uint32_t node = 0;
    auto it = nodeOf.find(stamp.Key());
    // The stamp alone is not enough: a card whose key field changed still has its stamp, but its
    // node hangs in the wrong place.
    if (it != nodeOf.end() && it->second.second == cardKey) {
      node = it->second.first;
      nodeOf.erase(it);
    } else {
      // A node under another key goes; the card gets one under its own.
      if (it != nodeOf.end()) {
        // Remove changes the header only in memory, so it is written before the next ReadHeader.
        if (index.ReadHeader() != TreeStatus::kDone || Remove(index, it->second.first) != TreeStatus::kDone ||
            !index.WriteHeader() || !index.Commit())
          return false;
        nodeOf.erase(it);
        ++removed;
      }
      // After a removal just above, the freed node heads the free list and Insert takes it again:
      // a node removed at offset 512 comes back at 512, and the card's field may already be right.
      if (index.ReadHeader() != TreeStatus::kDone || Insert(index, cardKey, stamp.bytes, node) != TreeStatus::kDone)
        return false;
      ++added;
    }
    int32_t named = 0;
    file.layout->GetLong(nodeField, named);
    // A card is written only when its field names another node, so cards that already agree are
    // left untouched.
    if (uint32_t(named) != node) {
      file.layout->SetLong(nodeField, int32_t(node));
      if (store.WriteCard(file) != CardStatus::kDone) return false;
      ++fields;
    }
  }
  for (const auto& [stamp, stray] : nodeOf) {
    if (index.ReadHeader() != TreeStatus::kDone || Remove(index, stray.first) != TreeStatus::kDone || !index.WriteHeader() ||
        !index.Commit())
      return false;
    ++removed;
  }
  if (sound && (added || fields || removed))
    out.done.push_back(path + ": " + std::to_string(added) + " nodes added, " + std::to_string(removed) +
                       " removed, " + std::to_string(fields) + " cards told their node");
  else if (!sound)
    out.done.push_back(path + ": " + std::to_string(added) + " nodes");
  return true;
}

}  // namespace

IndexRepair RepairIndexes(DosIo& dos, std::string_view cardFile, std::string_view indexName, CardLayout& layout) {
  IndexRepair out;
  CatalogCheck before = CheckCatalog(dos, cardFile, indexName, layout);
  if (before.ok()) {
    out.ok = true;
    return out;
  }
  const std::string card(cardFile);
  for (const std::string& p : before.problems)
    if (p.compare(0, card.size() + 1, card + ":") == 0) {
      out.problems = before.problems;
      return out;  // the card file first (cardfix), then its indexes
    }

  const std::string_view stem = IndexStem(indexName);
  IndexDefinition definition;
  DefinitionStatus status = DefinitionStatus::kDone;
  if (ReadDefinitionFile(dos, std::string(stem) + ".XDF", definition, status) != kDosDone ||
      status != DefinitionStatus::kDone) {
    out.problems = before.problems;
    return out;
  }
  CardStore store(dos.machine());
  CardFile file;
  if (store.OpenCardFile(file, cardFile, layout, kOpenExisting) != OpenStatus::kDone) {
    out.problems.push_back(card + ": does not open");
    return out;
  }
  for (const KeyDefinition& key : definition.keys) {
    const std::string path = std::string(stem) + "." + key.extension;
    // A key that fails does not keep the remaining keys from being repaired.
    if (!RepairKey(dos, store, file, path, key, out)) out.problems.push_back(path + ": writing failed");
  }
  if (store.CloseCardFile(file) != CloseStatus::kDone) out.problems.push_back(card + ": close failed");
  CatalogCheck after = CheckCatalog(dos, cardFile, indexName, layout);
  out.problems.insert(out.problems.end(), after.problems.begin(), after.problems.end());
  // A passing second check is not enough: a failed write or close noted above also leaves ok
  // false.
  out.ok = after.ok() && out.problems.empty();
  return out;
}

}  // namespace mv
