// mvfind's main routine: the menu card until "Exit", each search coming back to it.
#include "tools/mvfind/finder.h"

namespace mv {

int MvfindMain(Finder& finder) {
  finder.screen.SetGraphicsMode();
  finder.list.Reset();
  vpc::CardWindows& windows = finder.runTime.cards();
  for (;;) {
    std::string button;
    FillCard(windows, finder.menuCard, "", button);
    if (button == "File search") FileSearch(finder);
    else if (button == "Text search") TextSearch(finder);
    else if (button == "Cat. search") CategorySearch(finder);
    else break;  // "Exit"; ESC at the menu ends the program as well
  }
  CloseCard(windows);
  return finder.runTime.end().finish();
}

}  // namespace mv
