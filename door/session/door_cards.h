#pragma once
// The door's working cards. They live in memory for the whole run and are never stored: the
// catalog's record buffer, the display list of the page on the caller's screen, the parsed list
// of a search text or display line, and the mark list.
#include "cards/card_layout.h"
#include "cards/layouts.h"

namespace mv {

struct DoorCards {
  // Built cards start cleared.
  CardLayout master = CardLayout::Build(kMasterCard);
  CardLayout displayList = CardLayout::Build(kDisplayListCard);  // list "file path/size"
  CardLayout parser = CardLayout::Build(kDoorParserCard);        // list "parsed list"
  CardLayout downPaths = CardLayout::Build(kDownPathsCard);      // list "download path"
};

}  // namespace mv
