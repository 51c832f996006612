#include "index/catalog_check.h"

#include <algorithm>
#include <bit>

#include "cards/card_file_check.h"
#include "cards/card_file_check_reader.h"
#include "cards/card_file_facts.h"
#include "cards/index_area.h"
#include "index/definition_file.h"
#include "index/index_key.h"
#include "index/index_set.h"
#include "index/tree_check.h"

namespace mv {

namespace {

// The stamps two or more live nodes carry, sorted. A filter of two bits a node finds the few
// stamps that may repeat, and only those are sorted.
std::vector<uint64_t> RepeatedStamps(const IndexTreeCheck& tree, const CheckedNodes& nodes) {
  const size_t slots = nodes.size();
  const int bits = std::max(6, int(std::bit_width(std::max<size_t>(slots, 1) * 8 - 1)));  // 8 or more a node
  const int shift = 64 - bits;
  std::vector<uint64_t> once((size_t(1) << bits) / 64, 0), twice(once.size(), 0);
  auto bit = [&](uint64_t stamp) { return size_t((stamp * 0x9E3779B97F4A7C15ull) >> shift); };
  for (size_t s = 0; s < slots; ++s) {
    if (!tree.IsLiveSlot(s)) continue;
    const size_t b = bit(nodes.stamp[s]);
    uint64_t& word = (once[b / 64] & (uint64_t(1) << b % 64)) ? twice[b / 64] : once[b / 64];
    word |= uint64_t(1) << b % 64;
  }
  std::vector<uint64_t> candidates;
  for (size_t s = 0; s < slots; ++s)
    if (tree.IsLiveSlot(s) && (twice[bit(nodes.stamp[s]) / 64] >> bit(nodes.stamp[s]) % 64 & 1))
      candidates.push_back(nodes.stamp[s]);
  std::sort(candidates.begin(), candidates.end());
  std::vector<uint64_t> repeated;
  for (size_t i = 1; i < candidates.size(); ++i)
    if (candidates[i] == candidates[i - 1] && (repeated.empty() || repeated.back() != candidates[i]))
      repeated.push_back(candidates[i]);
  return repeated;
}

// One key's index file against the cards: the tree is checked from the file read in pieces,
// then the cards are read in card order, each against the node its "_IDX" field names.
void CheckKey(DosIo& dos, std::string_view cardFile, const HeaderFacts& facts, std::string_view stem,
              const KeyDefinition& key, CardLayout& reader, CatalogCheck& out) {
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
  if (!reader.FindField(key.name, FieldType::kText) || !reader.FindField(key.name + "_IDX", FieldType::kLong)) {
    out.problems.push_back(says + "the cards have no field " + key.name + " or " + key.name + "_IDX");
    return;
  }
  CheckedNodes& nodes = tree.nodes();
  const size_t slots = nodes.size();
  // Nodes that carry one stamp: all but the first in key order are named. Of each such stamp the
  // first node is the one a card can claim.
  const std::vector<uint64_t> repeated = RepeatedStamps(tree, nodes);
  std::vector<uint32_t> firstOfRepeated(repeated.size(), 0);
  std::vector<uint8_t> repeatedClaimed(repeated.size(), 0);
  auto repeatedAt = [&](uint64_t stamp) -> int64_t {
    auto it = std::lower_bound(repeated.begin(), repeated.end(), stamp);
    return it != repeated.end() && *it == stamp ? it - repeated.begin() : -1;
  };
  if (!repeated.empty())
    tree.VisitInOrder([&](size_t s) {
      const int64_t r = repeatedAt(nodes.stamp[s]);
      if (r < 0) return;
      if (firstOfRepeated[size_t(r)] == 0)
        firstOfRepeated[size_t(r)] = nodes.OffsetOf(s);
      else
        out.problems.push_back(says + "two nodes name one card (node " + std::to_string(nodes.OffsetOf(s)) + ")");
    });
  std::vector<uint8_t> claimed(slots, 0);
  // The node that carries `stamp` and no card has claimed yet, or 0.
  auto nodeOfStamp = [&](uint64_t stamp) -> uint32_t {
    if (int64_t r = repeatedAt(stamp); r >= 0) return repeatedClaimed[size_t(r)] ? 0 : firstOfRepeated[size_t(r)];
    for (size_t s = 0; s < slots; ++s)
      if (tree.IsLiveSlot(s) && nodes.stamp[s] == stamp) return claimed[s] ? 0 : nodes.OffsetOf(s);
    return 0;
  };

  size_t reported = 0;
  auto problem = [&](uint32_t card, const std::string& what) {
    out.problems.push_back(says + "card " + std::to_string(card + 1) + " " + what);
  };
  CheckedCardReader cards(dos, cardFile, facts);
  uint32_t recordOffset = 0;
  CardStamp stamp;
  std::string value;
  while (cards.NextEntry(recordOffset, stamp)) {
    std::span<const uint8_t> record = cards.Record();
    if (record.empty()) break;
    std::copy(record.begin(), record.end(), reader.Record().begin());
    int32_t node = 0;
    reader.GetText(key.name, value);
    reader.GetLong(key.name + "_IDX", node);
    const int64_t s = tree.LiveSlot(uint32_t(node));
    if (s < 0 || nodes.stamp[size_t(s)] != stamp.Key()) {
      if (++reported <= 20) {
        const uint32_t its = nodeOfStamp(stamp.Key());
        problem(cards.cardIndex(), its == 0 ? "is not in the index"
                                            : "names node " + std::to_string(uint32_t(node)) + " but its node is " +
                                                  std::to_string(its));
      }
      continue;
    }
    if (nodes.Summary(size_t(s)) != KeySummary::Of(MakeKey(value, key.keyLength)) && ++reported <= 20)
      problem(cards.cardIndex(), "is filed under another key");
    claimed[size_t(s)] = 1;
    if (int64_t r = repeatedAt(stamp.Key()); r >= 0) repeatedClaimed[size_t(r)] = 1;
  }
  if (!cards.ok()) {
    out.problems.push_back(says + "the cards cannot be read whole");
    return;
  }
  if (reported > 20) out.problems.push_back(says + std::to_string(reported - 20) + " more cards like these");
  size_t unclaimed = 0;
  for (size_t s = 0; s < slots; ++s)
    if (tree.IsLiveSlot(s) && !claimed[s] && repeatedAt(nodes.stamp[s]) < 0) ++unclaimed;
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
  if (!cards.cardsReadable) return out;
  CardLayout reader = layout;
  for (const KeyDefinition& key : definition.keys) CheckKey(dos, cardFile, cards.facts, stem, key, reader, out);
  return out;
}

std::string DescribeCatalogCheck(const CatalogCheck& check, std::string_view cardFile) {
  std::string text;
  for (const std::string& p : check.problems) text += p + "\n";
  for (const std::string& n : check.notes) text += n + "\n";
  text += std::string(cardFile) + (check.ok() ? ": whole, " : ": DAMAGED, ") + std::to_string(check.cards) + " cards";
  for (const CatalogCheck::Key& k : check.keys)
    text += "; " + k.name + " " + std::to_string(k.entries) + " entries, depth " + std::to_string(k.depth);
  return text + "\n";
}

}  // namespace mv
