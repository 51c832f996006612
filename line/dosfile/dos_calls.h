#pragma once
// How the file and program helpers talk to DOS: interrupt 21h with its register conventions, and
// the transfer area through which paths and data bytes reach DOS in the machine's memory.
//
// The transfer area is a fixed 256-byte block in low memory, between the BIOS data area and the
// program's segment prefix: this DOS keeps that range outside its memory arena and uses none of
// it, so the helpers never take or leak DOS memory and keep working when a program has allocated
// every block. Its contents matter only during one helper call.
#include <cstddef>
#include <cstdint>
#include <span>

#include "line/dosfile/dos_abi.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/regs.h"

namespace vpc {
class Machine;
}

namespace mv::dosfile {

constexpr vpc::FarPtr kTransferArea{0x00E0, 0x0000};
constexpr size_t kTransferAreaSize = 256;

constexpr vpc::FarPtr transferAt(size_t offset) {
  return vpc::FarPtr{kTransferArea.seg, uint16_t(kTransferArea.off + offset)};
}

// Just below the transfer area, in the same range, one byte per handle of what the line helpers
// noticed about the handle's last line (as a C run time keeps flags per handle). A note only ever
// chooses how a helper asks DOS for bytes, never what it returns, so a stale one costs a call at
// most.
constexpr vpc::FarPtr kHandleNotes{0x00DE, 0x0000};
constexpr size_t kHandleNotesSize = 32;
enum HandleNote : uint8_t {
  kNoteNone = 0,
  kNoteLineCut = 1,  // the last line read was cut at its length: its CR LF most likely follows
};
HandleNote NoteOf(const vpc::Machine& m, uint16_t handle);
void SetNote(vpc::Machine& m, uint16_t handle, HandleNote note);

// Interrupt 21h. Returns false (carry set) when DOS failed; AX then holds the error code.
bool CallDos(vpc::Machine& m, vpc::Regs& r);

// Copies a text (up to its NUL or the end of its buffer) with a terminating NUL into the transfer
// area. False when it does not fit: nothing shorter is ever handed to DOS in its place.
bool PlaceText(vpc::Machine& m, std::span<const char> text);

// A call on a path: the path in the transfer area at DS:DX. A path too long for the area fails as
// DOS fails on an overlong path, with path not found.
bool CallDosOnPath(vpc::Machine& m, vpc::Regs& r, std::span<const char> path);

}  // namespace mv::dosfile
