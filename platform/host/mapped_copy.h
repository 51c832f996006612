#pragma once
// Copying out of a shared file mapping that another program may cut short at any time. Touching
// a mapped page that the file no longer reaches raises SIGBUS; during a guarded copy that signal
// only ends the copy, which then reports failure, and the caller reads the file instead.
//
// GuardMappedCopies() installs the guard's handler, and again should another have taken SIGBUS
// since; call it before a mapping is used. A SIGBUS that is not a guarded copy's (a fault
// elsewhere, or one sent by kill) goes to whatever handled SIGBUS before, as if the guard were
// not there.
#include <cstddef>
#include <cstdint>

namespace vpc {

void GuardMappedCopies();

// Copies `n` bytes from `from` to `to`, then reads the byte at `probe`; all of them must lie in
// one mapping [begin, end). False when a page of it was not there (nothing of `to` is then
// meaningful).
bool CopyFromMapping(void* to, const uint8_t* from, size_t n, const uint8_t* probe, const uint8_t* begin,
                     const uint8_t* end);

}  // namespace vpc
