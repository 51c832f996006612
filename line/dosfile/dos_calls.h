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

#include "platform/machine/far_ptr.h"
#include "platform/machine/regs.h"

namespace vpc {
class Machine;
}

namespace mv::dosfile {

constexpr uint8_t kDosVector = 0x21;

// Interrupt 21h function numbers (AH).
enum DosFunction : uint8_t {
  kDosCreate = 0x3C,
  kDosOpen = 0x3D,
  kDosClose = 0x3E,
  kDosRead = 0x3F,
  kDosWrite = 0x40,
  kDosDelete = 0x41,
  kDosSeek = 0x42,
  kDosAllocate = 0x48,
  kDosFree = 0x49,
};

// Seek methods of function 42h (AL).
enum SeekMethod : uint8_t { kSeekFromStart = 0, kSeekFromCurrent = 1, kSeekFromEnd = 2 };

// DOS error codes the helpers tell apart (AX after a call with carry set).
enum DosErrorCode : uint16_t {
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpenFiles = 4,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrInsufficientMemory = 8,
};

constexpr vpc::FarPtr kTransferArea{0x00E0, 0x0000};
constexpr size_t kTransferAreaSize = 256;

constexpr vpc::FarPtr transferAt(size_t offset) {
  return vpc::FarPtr{kTransferArea.seg, uint16_t(kTransferArea.off + offset)};
}

// Interrupt 21h. Returns false (carry set) when DOS failed; AX then holds the error code.
bool CallDos(vpc::Machine& m, vpc::Regs& r);

// Copies a text (up to its NUL or the end of its buffer) with a terminating NUL into the transfer
// area. False when it does not fit: nothing shorter is ever handed to DOS in its place.
bool PlaceText(vpc::Machine& m, std::span<const char> text);

// A call on a path: the path in the transfer area at DS:DX. A path too long for the area fails as
// DOS fails on an overlong path, with path not found.
bool CallDosOnPath(vpc::Machine& m, vpc::Regs& r, std::span<const char> path);

}  // namespace mv::dosfile
