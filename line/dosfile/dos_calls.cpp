/*
 * Issues the DOS calls and keeps the handle notes and path text in fixed machine memory. A path
 * that does not fit and an error from DOS look the same to the caller: carry set and a code in AX.
 */
#include "line/dosfile/dos_calls.h"

#include "platform/machine/machine.h"

namespace mv::dosfile {

bool CallDos(vpc::Machine& m, vpc::Regs& r) {
  // Cleared first, so a function that leaves the carry flag alone counts as a success.
  r.setCarry(false);
  m.int86(kDosVector, r);
  return !r.carry();
}

namespace {
constexpr vpc::FarPtr noteAt(uint16_t handle) {
  return vpc::FarPtr{kHandleNotes.seg, uint16_t(kHandleNotes.off + handle)};
}
}  // namespace

// Handles from 32 up have no byte here: they read as having no note, and SetNote ignores them.
HandleNote NoteOf(const vpc::Machine& m, uint16_t handle) {
  return handle < kHandleNotesSize ? HandleNote(m.read8(noteAt(handle))) : kNoteNone;
}

void SetNote(vpc::Machine& m, uint16_t handle, HandleNote note) {
  if (handle < kHandleNotesSize) m.write8(noteAt(handle), note);
}

bool PlaceText(vpc::Machine& m, std::span<const char> text) {
  size_t n = 0;
  while (n < text.size() && text[n] != '\0') ++n;
  // The NUL needs a byte too, so 255 characters is the longest text that fits.
  if (n + 1 > kTransferAreaSize) return false;
  m.writeBlock(kTransferArea, text.data(), n);
  m.write8(transferAt(n), 0);
  return true;
}

bool CallDosOnPath(vpc::Machine& m, vpc::Regs& r, std::span<const char> path) {
  if (!PlaceText(m, path)) {
    r.ax = kDosPathNotFound;
    r.setCarry(true);
    return false;
  }
  r.ds = kTransferArea.seg;
  r.dx = kTransferArea.off;
  return CallDos(m, r);
}

}  // namespace mv::dosfile
