#include "cards/writer_lock.h"

#include <array>

namespace mv {
namespace {

constexpr uint32_t kWriterAt = 0xFFFFFF00u;
// The programs that change catalogs, each with a byte after the writer's; any other program
// locks the first.
constexpr std::array<std::string_view, 5> kWriterNames = {"another program", "mvbuild", "mvconv", "cardfix",
                                                          "mvscan"};

uint32_t NameByte(std::string_view program) {
  for (uint32_t i = 1; i < kWriterNames.size(); ++i)
    if (kWriterNames[i] == program) return kWriterAt + 1 + i;
  return kWriterAt + 1;
}

}  // namespace

uint16_t WriterLock::Take(std::string_view cardPath, std::string_view program, bool wait, std::string& holder,
                          bool* created) {
  if (created) *created = false;
  if (held()) return kDosDone;
  uint16_t h = kDosClosedHandle;
  uint16_t e = dos_.Open(cardPath, kDosReadWrite, h);
  if (e == kDosFileNotFound && created) {
    e = dos_.CreateNew(cardPath, kDosAttrNormal, h);
    *created = e == kDosDone;
    // Another program made it first: it is theirs to lock, and ours to wait for.
    if (e == kDosFileExists || e == kDosAccessDenied) e = dos_.Open(cardPath, kDosReadWrite, h);
  }
  if (e != kDosDone) return e;
  e = wait ? dos_.Lock(h, kWriterAt, 1) : dos_.LockNow(h, kWriterAt, 1);
  if (e == kDosDone) {
    dos_.Lock(h, NameByte(program), 1);
    handle_ = h;
    return kDosDone;
  }
  holder = kWriterNames[0];
  for (uint32_t i = 1; i < kWriterNames.size(); ++i) {
    if (dos_.LockNow(h, kWriterAt + 1 + i, 1) == kDosDone) {
      dos_.Unlock(h, kWriterAt + 1 + i, 1);
      continue;
    }
    holder = kWriterNames[i];
    break;
  }
  dos_.Close(h);
  // A file made only for the lock is left to the program that holds it: it may be writing it.
  if (created) *created = false;
  return e;
}

void WriterLock::Release() {
  if (!held()) return;
  dos_.Close(handle_);
  handle_ = kDosClosedHandle;
}

}  // namespace mv
