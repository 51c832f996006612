// Several programs on one card file: a door on every line reading the catalog while a builder
// adds to it. Between a builder's first add and the close, the card file's own index area is
// overwritten by the new records, and only the builder's work file holds the index. So the
// builder locks the file's counters while the card file is not whole, and makes it whole again
// now and then without closing it; a reader takes the same lock while it reads the header and
// copies the index area, and while it looks a key up in the index files. Readers share it.
#include "cards/card_store.h"
#include "cards/commit_log.h"
#include "cards/index_area.h"

namespace mv {

namespace {

// The region every program locks: the header's counters, which each add rewrites.
constexpr uint32_t kLockAt = 0;
constexpr uint32_t kLockLength = kCountersSize;
// Who waits for the lock first has it next: a program waits for the lock holding the turn, so a
// builder that takes the lock again right after sharing lets a waiting reader in first.
constexpr uint32_t kTurnAt = 0xFFFFFFFEu;
constexpr uint32_t kTurnLength = 1;
// How long a builder holds the lock before it shares what it added: readers wait about as long.
constexpr uint32_t kShareAfterHundredths = 25;
constexpr uint32_t kHundredthsPerDay = 24u * 60 * 60 * 100;

uint32_t HundredthsOfDay(DosIo& dos) {
  TimeOfDay t = dos.Time();
  return uint32_t(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths);
}

}  // namespace

bool CardStore::LockInTurn(CardFile& file, bool shared) {
  if (dos_.Lock(file.handle, kTurnAt, kTurnLength) != kDosDone) return false;
  const bool locked = (shared ? dos_.LockShared(file.handle, kLockAt, kLockLength)
                              : dos_.Lock(file.handle, kLockAt, kLockLength)) == kDosDone;
  dos_.Unlock(file.handle, kTurnAt, kTurnLength);
  return locked;
}

bool CardStore::LockShared(CardFile& file) {
  if (!file.IsOpen()) return false;
  if (file.sharedDepth == 0 && !file.changeLocked && !LockInTurn(file, true)) return false;
  ++file.sharedDepth;
  return true;
}

void CardStore::UnlockShared(CardFile& file) {
  if (!file.IsOpen() || file.sharedDepth == 0) return;
  if (--file.sharedDepth == 0 && !file.changeLocked) dos_.Unlock(file.handle, kLockAt, kLockLength);
}

bool CardStore::TakeChangeLock(CardFile& file) {
  if (file.changeLocked) return true;
  // A reader's lock becomes the changer's (the host changes its kind in place).
  if (!LockInTurn(file, false)) return false;
  file.changeLocked = true;
  file.changeLockedSince = HundredthsOfDay(dos_);
  return true;
}

CardStatus CardStore::ShareChanges(CardFile& file) {
  if (!file.IsOpen()) return CardStatus::kNotOpen;
  if (!file.changeLocked) return CardStatus::kDone;
  // Held adds first: the index area and the counters must say the same.
  uint16_t e = WriteHeld(file);
  if (e != kDosDone) return e == kDosNoMemory ? CardStatus::kNoMemory : CardStatus::kWriteFailed;
  // As the close writes it: the index area after the records, then the counters.
  e = CopyFileBytes(dos_, file.workHandle, 0, file.handle, file.counters.indexOffset,
                             IndexAreaSize(file.counters));
  file.records.Forget();
  if (e == kDosDone) e = WriteCounters(file);
  // Once the lock goes another program may change the files: the log must hold nothing older,
  // or applying it after a crash would put old bytes back over that program's.
  if (e == kDosDone && file.log) e = file.log->Checkpoint();
  if (e != kDosDone) return e == kDosNoMemory ? CardStatus::kNoMemory : CardStatus::kWriteFailed;
  file.changeLocked = false;
  if (file.sharedDepth == 0) dos_.Unlock(file.handle, kLockAt, kLockLength);
  return CardStatus::kDone;
}

CardStatus CardStore::ShareChangesIfDue(CardFile& file) {
  if (!file.IsOpen() || !file.changeLocked) return CardStatus::kDone;
  const uint32_t now = HundredthsOfDay(dos_);
  const uint32_t held = (now + kHundredthsPerDay - file.changeLockedSince) % kHundredthsPerDay;
  return held >= kShareAfterHundredths ? ShareChanges(file) : CardStatus::kDone;
}

}  // namespace mv
