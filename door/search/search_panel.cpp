/*
 * Draws the state of the searches at fixed rows and columns of the operator's display; nothing
 * here is sent to the caller or changes the session. The functions keep no record of what they
 * drew, so a new text has to cover the old one itself, by trailing blanks or by a region cleared
 * beforehand.
 */
#include "door/search/search_panel.h"

#include <array>
#include <string>

#include "line/dosfile/dos_program.h"
#include "platform/runtime/design_grid.h"

namespace mv {

namespace {

// Design rows and columns.
constexpr int kStatusRow = 7, kSendStatusColumn = 9, kFatalColumn = 24;
constexpr int kOpenRow = 9, kLookupRow = 11, kLookupColumn = 9, kLookupWidth = 24;
constexpr int kMemoryRow = 21, kMemoryLabelColumn = 55, kMemoryColumn = 70;
constexpr int kPromptRow = 20, kPromptKeyColumn = 61, kPromptWaitingColumn = 71;

// Lookup status texts, by status; the trailing blanks let a shorter text cover a longer one.
constexpr std::array<std::string_view, 12> kLookupTexts = {
    "", "", "disk full      ", "not enough mem.", "end of file", "file not open  ", "file protected ",
    "write error occured", "key not found      ", "dupped key found   ", "key not found      ",
    "missing index feild"};

void show(Door& door, int row, int column, std::string_view text) {
  door.runTime.display().showText(vpc::designLine(row, column), text);
}

// Two trailing blanks are enough to cover old digits: a status has at most three, so "5" after
// "255" leaves two to wipe.
std::string numbered(std::string_view what, uint8_t status) {
  return std::string(what) + std::to_string(status) + "  ";
}

}  // namespace

void ShowOpenStatus(Door& door, uint8_t status, bool indexed) {
  std::string text;
  if (indexed) {
    switch (status) {
      case 1: text = "Index file open"; break;
      case 3: text = "not enough mem."; break;
      case 10: text = "Key not found"; break;
      case 11: text = "missing key ID "; break;
    }
  } else if (status == 1) {
    text = "Catalog open   ";
  }
  // A status without a text of its own falls through to its number: 5 shows as "catalog status 5".
  if (text.empty()) text = numbered("catalog status ", status);
  show(door, kOpenRow, kLookupColumn, text);
}

void ShowLookupStatus(Door& door, uint8_t status) {
  // The size test must come first, as it guards the table access. Statuses 0 and 1 have empty
  // texts and those from 12 up lie outside the table, so they show as numbers.
  if (status < kLookupTexts.size() && !kLookupTexts[status].empty())
    show(door, kLookupRow, kLookupColumn, kLookupTexts[status]);
  else
    show(door, kLookupRow, kLookupColumn, numbered("status ", status));
}

// Clears rows 9 to 11, columns 9 to 32 (9 + 24 - 1), which takes in both status rows. The longest
// text, "catalog status " with three digits and two blanks, needs 20 of the 24 columns.
void ClearLookupArea(Door& door) {
  vpc::DesignRegion area;
  area.topLeft = vpc::DesignCorner{kOpenRow, 0, kLookupColumn};
  area.bottomRight = vpc::DesignCorner{kLookupRow, 0, kLookupColumn + kLookupWidth - 1};
  door.runTime.display().clearRegion(area);
}

void ShowSendStatus(Door& door, SerialStatus status) {
  door.runTime.display().showValue(vpc::designLine(kStatusRow, kSendStatusColumn), int32_t(status));
}

void ShowFatalError(Door& door) { show(door, kStatusRow, kFatalColumn, "fatal error"); }

void ShowFreeMemory(Door& door) {
  uint32_t bytes = 0;
  FreeMemory(door.machine, bytes);
  show(door, kMemoryRow, kMemoryLabelColumn, "Mem. left ");
  door.runTime.display().showValue(vpc::designLine(kMemoryRow, kMemoryColumn), int32_t(bytes));
}

void ShowPromptWaiting(Door& door, uint16_t count) {
  door.runTime.display().showValue(vpc::designLine(kPromptRow, kPromptWaitingColumn), int32_t(count));
}

void ShowPromptKey(Door& door, char key) {
  // A control key (Enter, ESC) shows as a blank over the key before it.
  bool printable = uint8_t(key) >= 0x20 && uint8_t(key) < 0x7F;
  // Codes from 0x7F up show as a blank too, so exactly one character is drawn and the previous key
  // never stays visible.
  show(door, kPromptRow, kPromptKeyColumn, std::string(1, printable ? key : ' '));
}

}  // namespace mv
