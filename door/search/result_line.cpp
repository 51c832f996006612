#include "door/search/result_line.h"

#include <cstring>

#include "door/search/catalog_card.h"
#include "door/search/display_list.h"
#include "door/search/search_panel.h"
#include "line/terminal/terminal.h"
#include "line/text/text_columns.h"
#include "line/text/text_numbers.h"

namespace mv {

namespace {

constexpr size_t kBlankLine = 49;
constexpr size_t kNumberBlanks = 11;

// First column, counted from 1, and the most characters copied: the file name fills 4 to 15,
// leaving 16 blank before the size at 17.
struct Column {
  const char* field;
  uint16_t at;
  uint16_t count;
};
constexpr Column kColumns[] = {
    {"filename", 4, 12}, {"size", 17, 7}, {"date", 26, 8}, {"text", 35, 40}};

}  // namespace

std::string ResultLine(Door& door) {
  char line[kTextChars + 1] = {};
  std::memset(line, ' ', kBlankLine);
  char number[kTextChars + 1] = {};
  std::memset(number, ' ', kNumberBlanks);
  IntToText(door.session.lineCounter, number, 1, 1, 0);
  CopyStatus status = CopyStatus::kCopied;
  CopyTextAt(number, 1, line, 1, 2, status);

  const CardLayout& card = door.cards.master;
  for (const Column& c : kColumns) {
    // A short field stops its copy at its NUL; an empty one copies nothing.
    std::span<const char> field = CardField(card, card.FindField(c.field, FieldType::kText));
    // Zeroed anew for each column, so a field that fills its whole width still ends in a NUL.
    char text[kTextChars + 1] = {};
    std::copy(field.begin(), field.end(), text);
    CopyTextAt(text, 1, line, c.at, c.count, status);
  }
  return line;
}

SerialStatus SendResultLine(Door& door) {
  DoorSession& s = door.session;
  std::string line = ResultLine(door);
  SetDisplayLine(door, s.lineCounter, PathAndSize(door));
  SerialStatus status = kSerialDone;
  uint16_t sent = 0;
  SendText(door.machine, LinePort(s), std::span<const char>(line.c_str(), line.size() + 1), 0, 1, kNoEndCharacter,
           kShortDrain, status, sent);
  // Only a time-out ends the session; another status just goes back to the caller.
  if (status == kSerialTimeOut) {
    ShowFatalError(door);
    SetState(s, kStateLeave);
  }
  return status;
}

}  // namespace mv
