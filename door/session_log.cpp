/*
 * Writes single lines to the log, creating it when needed, and builds the entry and transfer
 * texts; a failed open, create or write leaves a note in the session instead of stopping the door.
 */
#include "door/session_log.h"

#include "door/file_problems.h"
#include "line/dosfile/dosfile.h"

namespace mv {

namespace {
constexpr char kLogFile[] = "marvoth.log";
constexpr uint16_t kNormalFile = 0;  // attributes of a new log
}  // namespace

void AppendLogLine(Door& door, std::string_view text) {
  vpc::Machine& m = door.machine;
  uint16_t handle = 0;
  uint8_t status = 0;
  OpenFile(m, kLogFile, handle, kOpenReadWrite, status);
  // Only this status leads to creating the log; others, such as access denied, go straight to the
  // check below.
  if (status == kOpenFailed) {
    CreateFile(m, kLogFile, kNormalFile, handle, status);
    if (status != kCreateDone) {
      NoteUnwritable(door.session, kLogFile, "it cannot be created (a read-only or full directory?)");
      return;
    }
    // Closed and reopened so that a new log reaches the write with a read-write handle, under the
    // same check as an existing one.
    CloseFile(m, handle, status);
    OpenFile(m, kLogFile, handle, kOpenReadWrite, status);
  }
  if (status != kOpenDone) {
    NoteUnwritable(door.session, kLogFile,
                   status == kOpenAccessDenied ? "access denied (read-only, or another owner's)" : "it cannot be opened");
    return;
  }
  uint16_t size = 0;
  FileSize(m, handle, size);
  std::string line(text.substr(0, kLogLineChars));
  uint16_t count = 0;
  WriteLine(m, handle, std::span<const char>(line.c_str(), line.size() + 1), status, count);
  // No return here: the handle must still be closed.
  if (status != kWriteLineDone)
    NoteUnwritable(door.session, kLogFile,
                   status == kWriteLineAccessDenied ? "access denied" : "the line was not written (disk full?)");
  uint8_t closed = 0;
  CloseFile(m, handle, closed);
}

std::string EntryLogLine(const Door& door) {
  const CallInfo& c = door.caller;
  return c.Get("name") + " Entered Marvoth at " + c.Get("time entered") + " " + door.session.today +
         " Sec=" + c.Get("security");
}

std::string TransferLogLine(const Door& door, bool good, bool driverRan) {
  std::string line = door.caller.Get("name") + (good ? " Transfer GOOD" : " Transfer failed");
  // With return code 3 the line ends in "Transfer failed, return code 3".
  if (!good && driverRan) line += ", return code " + std::to_string(door.session.returnCode);
  return line;
}

}  // namespace mv
