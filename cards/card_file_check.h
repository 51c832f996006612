#pragma once
// Checking a card file whole, as it lies on disk while no program has it open: a card file's
// header, its stored layout against the program's, its index area (every entry naming its own
// whole record, every stamp once, the end and final slots in place). A work file left beside a
// whole card file is only noted: the next open takes another. Nothing is written. The file is
// read in pieces; what the check keeps grows by a few bytes a card.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_file.h"
#include "cards/card_file_facts.h"
#include "cards/card_layout.h"
#include "cards/dos_io.h"

namespace mv {

struct CardFileCheck {
  std::vector<std::string> problems;  // empty when the card file is whole
  std::vector<std::string> notes;     // worth knowing, no damage (a work file left beside a whole file)
  CardFileCounters counters;
  HeaderFacts facts;
  bool cardsReadable = false;         // the index area is sound: CheckedCardReader gives every card
  bool ok() const { return problems.empty(); }
};

// `cardFile` is a DOS path; `layout` the program's layout the file must fit.
CardFileCheck CheckCardFile(DosIo& dos, std::string_view cardFile, const CardLayout& layout);

}  // namespace mv
