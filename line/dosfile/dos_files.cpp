/*
 * Wraps the DOS file calls and turns their outcome into small status codes. Handles and sizes are
 * written only on success, so after a failure the caller's variable keeps its old value.
 */
#include "line/dosfile/dos_files.h"

#include "line/dosfile/dos_calls.h"
#include "platform/machine/machine.h"

namespace mv {

using namespace dosfile;

void OpenFile(vpc::Machine& m, std::span<const char> path, uint16_t& handle, uint16_t mode, uint8_t& status) {
  vpc::Regs r;
  r.setAh(kDosOpen);
  // Mode counts from 1 and the DOS access code from 0: mode 1 opens for reading, 3 for reading and
  // writing.
  r.setAl(uint8_t(mode - 1));  // access code only, no sharing bits
  if (CallDosOnPath(m, r, path)) {
    handle = r.ax;
    // DOS gives closed handle numbers out again, so a note left by an earlier file is dropped
    // here.
    SetNote(m, handle, kNoteNone);
    status = kOpenDone;
    return;
  }
  switch (r.ax) {
    case kDosTooManyOpenFiles: status = kOpenTooManyFiles; break;
    case kDosAccessDenied: status = kOpenAccessDenied; break;
    default: status = kOpenFailed; break;
  }
}

void CloseFile(vpc::Machine& m, const uint16_t& handle, uint8_t& status) {
  vpc::Regs r;
  r.setAh(kDosClose);
  r.bx = handle;
  status = CallDos(m, r) ? kCloseDone : kCloseFailed;
}

void CreateFile(vpc::Machine& m, std::span<const char> path, uint16_t attributes, uint16_t& handle,
                uint8_t& status) {
  vpc::Regs r;
  r.setAh(kDosCreate);
  r.cx = uint8_t(attributes);
  if (!CallDosOnPath(m, r, path)) {
    status = kCreateFailed;
    return;
  }
  handle = r.ax;
  SetNote(m, handle, kNoteNone);
  status = kCreateDone;
}

// Seeks zero bytes from the end and takes the resulting position as the size. This leaves the file
// pointer at the end, so a caller that reads next must seek back first.
void FileSize(vpc::Machine& m, const uint16_t& handle, uint16_t& size) {
  vpc::Regs r;
  r.ax = uint16_t(kDosSeek << 8 | kDosFromEnd);
  r.bx = handle;
  r.cx = 0;
  r.dx = 0;
  // On failure AX holds an error code, not a position.
  if (CallDos(m, r)) size = r.ax;
}

// Other DOS errors pass through as the status, so a missing file gives 2.
void DeleteFile(vpc::Machine& m, std::span<const char> path, uint8_t& status) {
  vpc::Regs r;
  r.setAh(kDosDelete);
  if (CallDosOnPath(m, r, path)) {
    status = kDeleteDone;
    return;
  }
  // An error whose code is 1 would read as success: it counts as access denied.
  if (r.ax == kDosAccessDenied || uint8_t(r.ax) == kDeleteDone)
    status = kDeleteAccessDenied;
  else
    status = uint8_t(r.ax);
}

}  // namespace mv
