/*
 * Draws the builder's statuses, counter and latest add at fixed rows of one column. Each status is
 * first looked up as a text; a null text draws nothing and leaves the row as it was.
 */
#include "tools/mvbuild/build_screen.h"

#include "tools/fill/status_text.h"
#include "tools/mvbuild/directory_list.h"

namespace mv {

const char* BuildScreen::CreateText(uint8_t status) {
  switch (status) {
    case 1: return "created";
    case 2: return "no folder";
    case 3: return "can't access";
    case 4: return "too many open";
    default: return nullptr;
  }
}

const char* BuildScreen::OpenText(uint8_t status) {
  switch (status) {
    case 1: return "opened";
    case 2: return "file not found";
    case 3: return "could not open";
    case 4: return "too many files open";
    default: return nullptr;
  }
}

// The shared add texts, with the builder's own for statuses 8 and 10; kOwn is static, so its
// pointers stay valid after the return.
const char* BuildScreen::AddText(IndexStatus status) {
  static constexpr OwnAddTexts kOwn{"disk error       \r ", "key Vvar not \rfound"};
  return AddStatusText(status, kOwn);
}

// The box is two lines high to hold a text with a CR. The one at kCreateRow (3) thus takes in
// kOpenRow (4), so the create status goes first.
void BuildScreen::ShowLines(int16_t row, const char* text) {
  if (text) screen_.DrawTextBox(kColumn, row, kTextWidth, 2, text);
}

void BuildScreen::ShowDirectories(const CardLayout& lidxDirec) {
  ShowCard(cards_, lidxDirec, kDirectoryCardTitle);
}

void BuildScreen::ShowCreateStatus(uint8_t status) { ShowLines(kCreateRow, CreateText(status)); }

void BuildScreen::ShowOpenStatus(uint8_t status) { ShowLines(kOpenRow, OpenText(status)); }

void BuildScreen::ShowCatalogStatus(IndexStatus status) { ShowLines(kCatalogRow, CatalogOpenText(status)); }

void BuildScreen::ShowCounter(uint32_t count) {
  screen_.DrawText(kColumn, kCounterRow, std::to_string(count).c_str());
}

void BuildScreen::ShowAdd(const std::string& message, IndexStatus status) {
  // Blank to the width, so a shorter name covers a longer one.
  std::string shown = message.substr(0, kTextWidth);
  // With a width of 24, a 5-character message gets 19 blanks.
  shown.resize(kTextWidth, ' ');
  screen_.DrawText(kColumn, kMessageRow, shown.c_str());
  ShowLines(kStatusRow, AddText(status));
}

}  // namespace mv
