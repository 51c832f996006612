// The file search: a name looked up in the file name index, the card found shown in its window.
#include "tools/mvfind/finder.h"

namespace mv {

namespace {
constexpr const char* kTitle = " Enter Filenaame ";
}  // namespace

void FileSearch(Finder& finder) {
  vpc::CardWindows& windows = finder.runTime.cards();
  ClearCard(finder.fileCard);
  std::string button;
  FillCard(windows, finder.fileCard, kTitle, button);
  if (button != "go") {
    CloseCard(windows);
    return;
  }
  IndexStatus status = finder.catalog.OpenIndexed(kCatalogDefinition);
  if (status != IndexStatus::kDone) {
    finder.ShowOpenStatus(uint8_t(status));
    CloseCard(windows);
    return;
  }
  std::string name;
  finder.fileCard.GetText("filename", name);
  // Every file search starts with no result, whatever an earlier one found.
  CardLayout& card = finder.catalog.card();
  ClearCard(card);
  for (;;) {
    bool found = finder.catalog.LookUpFileName(name);
    ShowCard(windows, card, "");
    if (found || finder.EscapePressed()) break;
    // The window stays until ESC; the look-up is repeated at a pace that lets the machine rest.
    finder.runTime.waitMillis(kLookUpAgainMillis);
  }
  finder.catalog.CloseIndexed();
  finder.runTime.waitMillis(kFileSearchHold);
  CloseCard(windows);  // the card
  CloseCard(windows);  // the entry
}

}  // namespace mv
