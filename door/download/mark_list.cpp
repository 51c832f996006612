/*
 * Keeps the marked paths in a card list and their number in the session's nextMarkSlot, which
 * stands one past the last mark. AddMark and ClearMarks change the list, the slot and markedBytes
 * together.
 */
#include "door/download/mark_list.h"

#include "cards/card_window.h"
#include "line/screen/screen_adapter.h"
#include "line/text/text_numbers.h"
#include "platform/runtime/values.h"

namespace mv {

std::string MarkedPath(Door& door, int n) {
  auto list = door.cards.downPaths.List(kMarkListField);
  return list ? list->Element(n) : std::string();
}

// Does not check for a full list: the caller has to compare nextMarkSlot with kMaxMarks first.
void AddMark(Door& door, std::string_view path, int32_t size) {
  DoorSession& s = door.session;
  s.markedBytes = vpc::storeLong(double(s.markedBytes) + double(size));
  if (auto list = door.cards.downPaths.List(kMarkListField)) list->SetElement(s.nextMarkSlot, path);
  ++s.nextMarkSlot;
  char count[kTextChars + 1] = {};
  IntToText(MarkedCount(s), count, 1, 1, 0);
  s.markedCountText = count;
}

void ClearMarks(Door& door) {
  ClearCard(door.cards.downPaths);
  door.session.nextMarkSlot = 1;
  door.session.markedBytes = 0;
}

void ShowMarkList(Door& door) { ShowCard(door.runTime.cards(), door.cards.downPaths, "down paths"); }

bool WithinDailyLimit(const DoorSession& s) {
  // With two marks (slot 3), four files today and one this run, 3 + 4 + 1 - 1 = 7: a limit of 8
  // allows one more, a limit of 7 does not.
  return double(s.nextMarkSlot) + double(s.filesToday) + double(s.filesThisSession) - 1 <
         double(s.maxFilesPerDay);
}

}  // namespace mv
