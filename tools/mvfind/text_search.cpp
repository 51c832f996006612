// The text search: every card of the catalog in file order, listed when its description holds
// the text; the count is the number of cards read.
#include "tools/mvfind/finder.h"

namespace mv {

namespace {
constexpr const char* kTitle = " Enter Text ";
}  // namespace

void TextSearch(Finder& finder) {
  ResultList& list = finder.list;
  list.Reset();
  if (!finder.TakeEntry(finder.textCard, kTitle, "search")) return;
  OpenStatus status = finder.catalog.OpenCards();
  if (status != OpenStatus::kDone) {
    finder.ShowOpenStatus(uint8_t(status));
    return;
  }
  std::string text;
  finder.textCard.GetText("search text", text);
  finder.catalog.ScanText(text, [&](bool matched) {
    bool escape = finder.EscapePressed();
    if (matched) list.Add(finder.catalog.card());
    list.AddToCount();
    list.ShowCount();
    if (matched && list.PageFull() && !list.WaitAfterPage()) return false;
    return !escape;
  });
  finder.catalog.CloseCards();
}

}  // namespace mv
