// The category search: the first card added with the category, found through the category index,
// and the cards after it in file order while their category stays the same.
#include "tools/mvfind/finder.h"

namespace mv {

namespace {
constexpr const char* kTitle = " Enter Catagory ";
}  // namespace

void CategorySearch(Finder& finder) {
  ResultList& list = finder.list;
  list.Reset();
  if (!finder.TakeEntry(finder.categoryCard, kTitle, "go")) return;
  IndexStatus status = finder.catalog.OpenIndexed(kCategoryIndexName);
  finder.ShowOpenStatus(uint8_t(status));
  if (status != IndexStatus::kDone) return;
  std::string category;
  finder.categoryCard.GetText("catagory", category);
  if (!finder.catalog.LookUpCategory(category)) {
    list.AddText("Category \"" + category + "\" is not in the catalog");
  } else {
    finder.catalog.ListCategory([&] {
      list.AddToCount();
      bool escape = finder.EscapePressed();
      list.Add(finder.catalog.card());
      list.ShowCount();
      if (list.PageFull() && !list.WaitAfterPage()) return false;
      return !escape;
    });
  }
  finder.catalog.CloseIndexed();
  finder.runTime.waitMillis(kCategorySearchHold);
}

}  // namespace mv
