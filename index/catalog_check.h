#pragma once
// A whole catalog checked as it lies on disk while no program has it open: the card file (header,
// stored layout, index area, no work file left), the definition, and every key's index file
// (each tree sound, and consistent with the cards: every card reachable through every index at
// the node its "_IDX" field names, under its own key, and no node for a card the file lacks).
// Nothing is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_layout.h"
#include "cards/dos_io.h"

namespace mv {

struct CatalogCheck {
  std::vector<std::string> problems;  // empty when the catalog is whole
  std::vector<std::string> notes;     // no damage, but worth knowing
  uint32_t cards = 0;
  struct Key {
    std::string name;
    uint32_t entries = 0;
    uint32_t depth = 0;
  };
  std::vector<Key> keys;
  bool ok() const { return problems.empty(); }
};

// `cardFile` and `indexName` are DOS paths (the definition is the index name's stem + ".XDF").
CatalogCheck CheckCatalog(DosIo& dos, std::string_view cardFile, std::string_view indexName, const CardLayout& layout);

// The report for the operator: one line per problem and note, then a summary line.
std::string DescribeCatalogCheck(const CatalogCheck& check, std::string_view cardFile);

}  // namespace mv
