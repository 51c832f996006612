#include "index/catalog_check.h"

#include <algorithm>

#include "cards/card_file_check.h"
#include "cards/card_file_check_reader.h"
#include "cards/card_file_check_repeats.h"
#include "cards/card_file_facts.h"
#include "cards/index_area.h"
#include "index/definition_file.h"
#include "index/index_key.h"
#include "index/index_set.h"
#include "index/tree_check.h"

namespace mv {

namespace {

constexpr size_t kBatch = 32;

// A field's bytes in a record, as CardLayout finds them.
std::span<const uint8_t> FieldIn(std::span<const uint8_t> record, const FieldDescriptor& field) {
  const size_t storage = field.StorageSize();
  if (storage == 0 || field.recordOffset + storage > record.size()) return {};
  return record.subspan(field.recordOffset, storage);
}

// The node a card's "_IDX" field names.
uint32_t NodeOf(std::span<const uint8_t> record, const FieldDescriptor& field) {
  std::span<const uint8_t> bytes = FieldIn(record, field);
  return bytes.empty() ? 0 : GetLe32(bytes, 0);
}

// The key a card files under (MakeKey of its text field), as the table keeps keys.
KeySummary KeyOf(std::span<const uint8_t> record, const FieldDescriptor& field, uint8_t keyLength) {
  std::span<const uint8_t> bytes = field.IsList() ? std::span<const uint8_t>() : FieldIn(record, field);
  bytes = bytes.first(std::min<size_t>(bytes.size(), field.width));
  std::array<char, kMaxKeyLength> key;
  size_t n = 0;
  for (; n < bytes.size() && n < std::min<size_t>(keyLength, kMaxKeyLength) && bytes[n] != 0; ++n)
    key[n] = char(bytes[n] >= 'a' && bytes[n] <= 'z' ? bytes[n] - 'a' + 'A' : bytes[n]);
  return KeySummary::Of(std::string_view(key.data(), n));
}

// One key's index file against the cards: the tree is checked from the file read in pieces,
// then the cards are read in card order, each against the node its "_IDX" field names.
void CheckKey(DosIo& dos, std::string_view cardFile, const HeaderFacts& facts, std::string_view stem,
              const KeyDefinition& key, const CardLayout& layout, CatalogCheck& out) {
  const std::string path = std::string(stem) + "." + key.extension;
  const std::string says = "index " + key.name + " (" + path + "): ";
  DosHandle handle(dos);
  uint32_t size = 0;
  uint16_t e = dos.Open(path, kDosReadOnly, handle.get());
  if (e == kDosDone) e = dos.Size(handle.get(), size);
  if (e != kDosDone) {
    out.problems.push_back(says + "cannot be read (DOS error " + std::to_string(e) + ")");
    return;
  }
  IndexTreeCheck tree(dos, handle.get(), size, key.keyLength);
  if (std::string why = tree.Check(); !why.empty()) {
    out.problems.push_back(says + why);
    return;
  }
  out.keys.push_back({key.name, tree.LiveCount(), tree.Depth()});
  if (!layout.FindField(key.name, FieldType::kText) || !layout.FindField(key.name + "_IDX", FieldType::kLong)) {
    out.problems.push_back(says + "the cards have no field " + key.name + " or " + key.name + "_IDX");
    return;
  }
  CheckedNodes& nodes = tree.nodes();
  const size_t slots = nodes.size();
  // Nodes that carry one stamp: all but the first in key order are named. Of each such stamp the
  // first node is the one a card can claim.
  const std::vector<uint64_t> repeated = RepeatedValues(slots, [&](size_t s, uint64_t& stamp) {
    stamp = nodes.table[s].stamp;
    return tree.IsLiveSlot(s);
  });
  std::vector<uint32_t> firstOfRepeated(repeated.size(), 0);
  std::vector<uint8_t> repeatedClaimed(repeated.size(), 0);
  auto repeatedAt = [&](uint64_t stamp) -> int64_t {
    auto it = std::lower_bound(repeated.begin(), repeated.end(), stamp);
    return it != repeated.end() && *it == stamp ? it - repeated.begin() : -1;
  };
  if (!repeated.empty())
    tree.VisitInOrder([&](size_t s) {
      const int64_t r = repeatedAt(nodes.table[s].stamp);
      if (r < 0) return;
      if (firstOfRepeated[size_t(r)] == 0)
        firstOfRepeated[size_t(r)] = nodes.OffsetOf(s);
      else
        out.problems.push_back(says + "two nodes name one card (node " + std::to_string(nodes.OffsetOf(s)) + ")");
    });
  // The node that carries `stamp` and no card has claimed yet, or 0.
  auto nodeOfStamp = [&](uint64_t stamp) -> uint32_t {
    if (int64_t r = repeatedAt(stamp); r >= 0) return repeatedClaimed[size_t(r)] ? 0 : firstOfRepeated[size_t(r)];
    for (size_t s = 0; s < slots; ++s)
      if (tree.IsLiveSlot(s) && nodes.table[s].stamp == stamp)
        return nodes.table[s].marks & CheckedNodes::kClaimed ? 0 : nodes.OffsetOf(s);
    return 0;
  };

  size_t reported = 0;
  auto problem = [&](uint32_t card, const std::string& what) {
    out.problems.push_back(says + "card " + std::to_string(card + 1) + " " + what);
  };
  // Cards are read a batch at a time and the nodes they name fetched together before they are
  // compared: a large index's nodes lie far apart in memory.
  struct Pending {
    uint32_t card, node;
    int64_t slot;  // of the node named, when it names one
    uint64_t stamp;
    KeySummary key;
  };
  auto settle = [&](const Pending& p) {
    if (p.slot < 0 || !tree.IsLiveSlot(size_t(p.slot)) || nodes.table[size_t(p.slot)].stamp != p.stamp) {
      if (++reported <= 20) {
        const uint32_t its = nodeOfStamp(p.stamp);
        problem(p.card, its == 0 ? "is not in the index"
                                 : "names node " + std::to_string(p.node) + " but its node is " + std::to_string(its));
      }
      return;
    }
    if (nodes.Summary(size_t(p.slot)) != p.key && ++reported <= 20) problem(p.card, "is filed under another key");
    nodes.table[size_t(p.slot)].marks |= CheckedNodes::kClaimed;
    if (int64_t r = repeatedAt(p.stamp); r >= 0) repeatedClaimed[size_t(r)] = 1;
  };
  const FieldDescriptor* text = layout.FindField(key.name, FieldType::kText);
  const FieldDescriptor* nodeField = layout.FindField(key.name + "_IDX", FieldType::kLong);
  CheckedCardReader cards(dos, cardFile, facts);
  uint32_t recordOffset = 0;
  CardStamp stamp;
  std::vector<Pending> batch;
  for (bool more = true; more;) {
    batch.clear();
    while (batch.size() < kBatch && (more = cards.NextEntry(recordOffset, stamp))) {
      std::span<const uint8_t> record = cards.Record();
      if (record.empty()) {
        more = false;
        break;
      }
      Pending p{cards.cardIndex(), NodeOf(record, *nodeField), -1, stamp.Key(), KeyOf(record, *text, key.keyLength)};
      p.slot = tree.SlotOf(p.node);
      if (p.slot >= 0) __builtin_prefetch(&nodes.table[size_t(p.slot)]);
      batch.push_back(p);
    }
    for (const Pending& p : batch) settle(p);
  }
  if (!cards.ok() && facts.counters.cards != 0) {
    out.problems.push_back(says + "the cards cannot be read whole");
    return;
  }
  if (reported > 20) out.problems.push_back(says + std::to_string(reported - 20) + " more cards like these");
  size_t unclaimed = 0;
  for (size_t s = 0; s < slots; ++s)
    if (tree.IsLiveSlot(s) && !(nodes.table[s].marks & CheckedNodes::kClaimed) && repeatedAt(nodes.table[s].stamp) < 0)
      ++unclaimed;
  for (uint8_t c : repeatedClaimed) unclaimed += c ? 0 : 1;
  if (unclaimed != 0) out.problems.push_back(says + std::to_string(unclaimed) + " nodes name no card of the file");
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
  // The trees are checked against the cards only when the card file gives them.
  // A file that gave no cards (one that could not be read counts none) has its trees checked
  // against none.
  if (!cards.cardsReadable && cards.counters.cards != 0) return out;
  HeaderFacts facts = cards.facts;
  facts.counters = cards.counters;
  for (const KeyDefinition& key : definition.keys) CheckKey(dos, cardFile, facts, stem, key, layout, out);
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
