/*
 * Turns the card in the master record into a numbered line, sends it to the caller and stores the
 * card's path and size in the display list under that same number.
 */
#include "door/search/result_line.h"

#include <algorithm>
#include <cstring>

#include "door/search/catalog_card.h"
#include "door/search/display_list.h"
#include "door/search/search_panel.h"
#include "line/terminal/terminal.h"
#include "line/text/column_line.h"
#include "line/text/text_numbers.h"

namespace mv {

namespace {

constexpr size_t kBlankLine = 49;
constexpr size_t kNumberBlanks = 11;

}  // namespace

std::string ResultLine(Door& door) {
  char number[kTextChars + 1] = {};
  std::memset(number, ' ', kNumberBlanks);
  IntToText(door.session.lineCounter, number, 1, 1, 0);
  const CardLayout& card = door.cards.master;
  // A short field stops its copy at its NUL; an empty one copies nothing.
  auto field = [&](const char* name) {
    std::span<const char> f = CardField(card, card.FindField(name, FieldType::kText));
    return std::string_view(f.data(), std::find(f.begin(), f.end(), '\0') - f.begin());
  };
  return ColumnLine(kBlankLine, {{number, 1, 2},
                                 {field("filename"), 4, 12},
                                 {field("size"), 17, 7},
                                 {field("date"), 26, 8},
                                 {field("text"), 35, 40}});
}

SerialStatus SendResultLine(Door& door) {
  DoorSession& s = door.session;
  std::string line = ResultLine(door);
  // Stored before the send, under the number just printed; the line counter must not move until
  // both are done, and TextSearch advances it afterwards.
  SetDisplayLine(door, s.lineCounter, PathAndSize(door));
  SerialStatus status = kSerialDone;
  uint16_t sent = 0;
  SendText(door.machine, LinePort(s), std::span<const char>(line.c_str(), line.size() + 1), 0, 1, kNoEndCharacter,
           kShortDrain, status, sent);
  // Only a timeout ends the session here: the leave state is final, so it also stops the loops
  // around the listing. Any other status is just returned.
  if (status == kSerialTimeOut) {
    ShowFatalError(door);
    SetState(s, kStateLeave);
  }
  return status;
}

}  // namespace mv
