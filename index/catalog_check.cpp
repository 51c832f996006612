/*
 * Checks a catalog in stages and gathers findings as text, so one damaged index does not hide the
 * state of the next. The card file is read first and its cards are kept in memory. The definition
 * then names the index files, and each tree must be sound by itself before its nodes are matched
 * with those cards. An unusable definition, or a card count that differs from the counters, ends
 * the check with what was found so far.
 */
#include "index/catalog_check.h"

#include <unordered_map>

#include "cards/card_file_check.h"
#include "cards/card_file_facts.h"
#include "cards/index_area.h"
#include "index/definition_file.h"
#include "index/index_key.h"
#include "index/index_set.h"
#include "index/tree_check.h"

namespace mv {

namespace {

// The whole of a file of any size.
uint16_t ReadAll(DosIo& dos, std::string_view path, std::vector<uint8_t>& bytes) {
  DosHandle handle(dos);
  if (uint16_t e = dos.Open(path, kDosReadOnly, handle.get())) return e;
  uint32_t size = 0;
  if (uint16_t e = dos.Size(handle.get(), size)) return e;
  bytes.resize(size);
  DosBlock buffer = CopyBuffer(dos, size);
  if (!buffer.ok()) return buffer.error();
  return ReadAt(dos, handle.get(), 0, bytes, buffer);
}

// One key's index file against the cards.
void CheckKey(DosIo& dos, std::string_view stem, const KeyDefinition& key, const std::vector<CheckedCard>& cards,
              CardLayout& reader, CatalogCheck& out) {
  // With the stem CAT and the extension X01 this gives CAT.X01.
  const std::string path = std::string(stem) + "." + key.extension;
  const std::string says = "index " + key.name + " (" + path + "): ";
  std::vector<uint8_t> image;
  if (uint16_t e = ReadAll(dos, path, image)) {
    out.problems.push_back(says + "cannot be read (DOS error " + std::to_string(e) + ")");
    return;
  }
  IndexTreeCheck tree(image, key.keyLength);
  if (std::string why = tree.Check(); !why.empty()) {
    out.problems.push_back(says + why);
    return;
  }
  out.keys.push_back({key.name, uint32_t(tree.InOrder().size()), tree.Depth()});
  if (!reader.FindField(key.name, FieldType::kText) || !reader.FindField(key.name + "_IDX", FieldType::kLong)) {
    out.problems.push_back(says + "the cards have no field " + key.name + " or " + key.name + "_IDX");
    return;
  }
  // Starts with the tree's nodes by card stamp and loses one for each card that matches. For a
  // repeated stamp emplace keeps the first node, and the later one is reported.
  std::unordered_map<uint64_t, uint32_t> nodeOfStamp;
  for (const VerifiedEntry& e : tree.InOrder()) {
    CardStamp stamp;
    stamp.bytes = e.stamp;
    if (!nodeOfStamp.emplace(stamp.Key(), e.offset).second)
      out.problems.push_back(says + "two nodes name one card (node " + std::to_string(e.offset) + ")");
  }
  size_t reported = 0;
  // Bad cards are all counted but only the first 20 are listed: 23 of them give 20 lines and then
  // "3 more".
  auto problem = [&](size_t card, const std::string& what) {
    if (++reported <= 20) out.problems.push_back(says + "card " + std::to_string(card + 1) + " " + what);
  };
  for (size_t i = 0; i < cards.size(); ++i) {
    // The getters read the layout's own record, so a card has to be loaded there before its fields
    // are asked for.
    std::copy(cards[i].record.begin(), cards[i].record.end(), reader.Record().begin());
    std::string value;
    int32_t node = 0;
    reader.GetText(key.name, value);
    reader.GetLong(key.name + "_IDX", node);
    const VerifiedEntry* entry = tree.Live(uint32_t(node));
    // A live node is not enough: it must carry this card's stamp, since a stale number can land on
    // another card's node. If the field says 7 but the stamp was found at 9, the message gives
    // both.
    if (!entry || entry->stamp != cards[i].stamp.bytes) {
      auto it = nodeOfStamp.find(cards[i].stamp.Key());
      problem(i, it == nodeOfStamp.end() ? "is not in the index"
                                         : "names node " + std::to_string(uint32_t(node)) + " but its node is " +
                                               std::to_string(it->second));
      continue;
    }
    // The value passes through MakeKey with the key length, as it does when a card is added, so
    // both sides are compared in stored form.
    if (entry->key != MakeKey(value, key.keyLength)) problem(i, "is filed under another key");
    nodeOfStamp.erase(cards[i].stamp.Key());
  }
  if (reported > 20) out.problems.push_back(says + std::to_string(reported - 20) + " more cards like these");
  if (!nodeOfStamp.empty())
    out.problems.push_back(says + std::to_string(nodeOfStamp.size()) + " nodes name no card of the file");
}

}  // namespace

CatalogCheck CheckCatalog(DosIo& dos, std::string_view cardFile, std::string_view indexName, const CardLayout& layout) {
  CatalogCheck out;
  CardFileCheck cards = CheckCardFile(dos, cardFile, layout);
  for (const std::string& p : cards.problems) out.problems.push_back(std::string(cardFile) + ": " + p);
  for (const std::string& n : cards.notes) out.notes.push_back(std::string(cardFile) + ": " + n);
  out.cards = cards.counters.cards;

  const std::string_view stem = IndexStem(indexName);
  const std::string definitionName = std::string(stem) + ".XDF";
  IndexDefinition definition;
  DefinitionStatus status = DefinitionStatus::kDone;
  if (uint16_t e = ReadDefinitionFile(dos, definitionName, definition, status)) {
    out.problems.push_back(definitionName + ": cannot be read (DOS error " + std::to_string(e) + ")");
    return out;
  }
  if (status != DefinitionStatus::kDone) {
    out.problems.push_back(definitionName + ": not a usable definition");
    return out;
  }
  // The trees are checked against the cards only when the card file gave them.
  if (cards.cards.size() != cards.counters.cards) return out;
  // One working copy serves all keys, because CheckKey overwrites the record and the caller's
  // layout is const.
  CardLayout reader = layout;
  for (const KeyDefinition& key : definition.keys) CheckKey(dos, stem, key, cards.cards, reader, out);
  return out;
}

std::string DescribeCatalogCheck(const CatalogCheck& check, std::string_view cardFile) {
  std::string text;
  for (const std::string& p : check.problems) text += p + "\n";
  for (const std::string& n : check.notes) text += n + "\n";
  // Notes do not count as damage, as only problems decide ok(). A sample line: "CARDS.DAT: whole,
  // 120 cards; filename 120 entries, depth 8".
  text += std::string(cardFile) + (check.ok() ? ": whole, " : ": DAMAGED, ") + std::to_string(check.cards) + " cards";
  for (const CatalogCheck::Key& k : check.keys)
    text += "; " + k.name + " " + std::to_string(k.entries) + " entries, depth " + std::to_string(k.depth);
  return text + "\n";
}

}  // namespace mv
