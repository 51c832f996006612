/*
 * Writes the marked paths to the batch list, one per line, while the operator's panel follows
 * along. The first path that is refused or cannot be written ends the writing, but logging and the
 * panel counts go on through the remaining marks, and the result is then false.
 */
#include <string>

#include "door/download/download.h"
#include "door/download/mark_list.h"
#include "door/file_problems.h"
#include "door/download/transfer.h"
#include "door/session_log.h"
#include "line/dosfile/dosfile.h"
#include "platform/runtime/design_grid.h"

namespace mv {

namespace {
constexpr int kPanelRow = 13, kPanelColumn = 36;
constexpr int kBatchCountColumn = 48, kNextSlotColumn = 52;
constexpr uint16_t kNormalFile = 0;

void show(Door& door, int column, std::string_view text) {
  door.runTime.display().showText(vpc::designLine(kPanelRow, column), text);
}
}  // namespace

void ShowDownloadPanelText(Door& door, std::string_view text) { show(door, kPanelColumn, text); }

bool WriteBatchList(Door& door) {
  vpc::Machine& m = door.machine;
  DoorSession& s = door.session;
  const std::string name(kBatchList);
  ShowDownloadPanelText(door, kPanelWriteBatch);
  uint16_t handle = 0;
  uint8_t status = 0;
  OpenFile(m, name, handle, kOpenReadWrite, status);
  // The handle from the create is closed at once and the file opened again, so the status tested
  // below always comes from an open.
  if (status == kOpenFailed) {
    CreateFile(m, name, kNormalFile, handle, status);
    if (status == kCreateDone) CloseFile(m, handle, status);
    OpenFile(m, name, handle, kOpenReadWrite, status);
  }
  bool whole = status == kOpenDone;
  // Kept apart from whole, which a later path can turn false while the handle still has to be
  // closed.
  const bool opened = whole;
  if (!opened) NoteUnwritable(s, name, "it cannot be created or opened (a read-only or full directory?)");
  for (int n = 1; n <= MarkedCount(s) && n <= kMaxMarks; ++n) {
    std::string path = MarkedPath(door, n);
    uint16_t count = 0;
    // A path of two lines would have the driver send what the second names.
    whole = whole && DriverTakesPath(path);
    if (whole) {
      WriteLine(m, handle, std::span<const char>(path.c_str(), path.size() + 1), status, count);
      whole = status == kWriteLineDone;
      if (!whole) NoteUnwritable(s, name, "a path was not written (disk full?)");
    }
    AppendLogLine(door, door.caller.Get("name") + " Downloaded " + path);
    // With three files marked, this count runs 1, 2, 3 while the next slot beside it stays at 4.
    show(door, kBatchCountColumn, std::to_string(n) + " ");
    show(door, kNextSlotColumn, std::to_string(s.nextMarkSlot) + " ");
  }
  if (opened) CloseFile(m, handle, status);
  return whole;
}

}  // namespace mv
