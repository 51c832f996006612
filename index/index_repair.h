#pragma once
// Bringing a catalog's index files back in line with its cards after a program stopped while it
// changed them (once the card file itself is whole again): a card the trees lack, or whose
// "_IDX" fields do not name its nodes (the card a stopped builder was adding), gets its nodes and
// fields; a node that names no card is removed; an index file whose tree is damaged is built
// again from the cards. Nothing is done to a card file that is not whole.
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_layout.h"
#include "cards/dos_io.h"

namespace mv {

struct IndexRepair {
  bool ok = false;                  // the catalog checks whole afterwards
  std::vector<std::string> done;    // what was changed, one line each
  std::vector<std::string> problems;  // what is still wrong
};

IndexRepair RepairIndexes(DosIo& dos, std::string_view cardFile, std::string_view indexName, CardLayout& layout);

}  // namespace mv
