#pragma once
// One program at a time changes a catalog. From its open for changes to its close a program
// holds the card file's writer lock: a byte far past any card file's end, locked for writing
// through a handle of its own. The locks readers take for their turns (card_sharing.cpp) lie
// elsewhere, so a builder that lets readers in keeps the catalog for writing all the same. Beside
// that byte the holder locks the byte of its own name, so that a program refused can say who
// has the catalog. A program that stops, however it stops, lets go of both with its handle.
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/dos_io.h"

namespace mv {

class WriterLock {
 public:
  explicit WriterLock(DosIo& dos) : dos_(dos) {}
  ~WriterLock() { Release(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Takes the lock of the card file `cardPath` for `program` (its name, as a program refused is
  // told it), waiting as DOS waits for a lock when `wait`, else refused at once. With `created`, a
  // card file that is not there is made, empty, to hold the lock (an open for changes makes a
  // file of no bytes anew), and `created` says so. kDosDone; kDosLockViolation when another
  // program holds it, `holder` then naming that program ("another program" when it cannot be
  // told); or the DOS error of the open.
  uint16_t Take(std::string_view cardPath, std::string_view program, bool wait, std::string& holder,
                bool* created = nullptr);
  void Release();
  bool held() const { return handle_ != kDosClosedHandle; }
  // The handle that holds the lock (the card file open for reading and writing), given to whoever
  // closes it next: the lock lasts until then.
  uint16_t HandOver() {
    const uint16_t h = handle_;
    handle_ = kDosClosedHandle;
    return h;
  }

 private:
  DosIo& dos_;
  uint16_t handle_ = kDosClosedHandle;
};

}  // namespace mv
