#pragma once
// Checking a card file whole, as it lies on disk while no program has it open: a card file's
// header, its stored layout against the program's, its index area (every entry naming its own
// whole record, every stamp once, the end and final slots in place). A work file left beside a
// whole card file is only noted: the next open takes another. Nothing is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_file.h"
#include "cards/card_layout.h"
#include "cards/dos_io.h"

namespace mv {

struct CheckedCard {
  CardStamp stamp;
  uint32_t recordOffset = 0;
  std::vector<uint8_t> record;
};

struct CardFileCheck {
  std::vector<std::string> problems;  // empty when the card file is whole
  std::vector<std::string> notes;     // worth knowing, no damage (a work file left beside a whole file)
  CardFileCounters counters;
  std::vector<CheckedCard> cards;     // in card order; filled when the index area is sound
  bool ok() const { return problems.empty(); }
};

// `cardFile` is a DOS path; `layout` the program's layout the file must fit.
CardFileCheck CheckCardFile(DosIo& dos, std::string_view cardFile, const CardLayout& layout);

}  // namespace mv
