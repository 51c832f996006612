// Region locks (interrupt 21h function 5Ch) on the host's open-file locks.
#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <chrono>

#include "platform/dos/dos.h"

namespace vpc {

namespace {

// How often a lock another program holds is tried again while it is waited for.
constexpr long kLockRetryNanos = 200000;

}  // namespace

DosError Dos::lockRegion(uint16_t handle, uint32_t offset, uint32_t length, RegionLock how) {
  enter();
  machine_.noteActivity();
  DosError e;
  OpenFile* f = lookup(handle, e);
  if (!f) return e;
  if (f->isDevice()) return DosError::kNone;
  struct flock region {};
  // The host wants a file open for writing for a lock that keeps others out.
  const bool keepsOut = how == RegionLock::kLock || how == RegionLock::kLockNow;
  if (keepsOut && !f->canWrite()) return DosError::kAccessDenied;
  region.l_type = short(how == RegionLock::kUnlock ? F_UNLCK : keepsOut ? F_WRLCK : F_RDLCK);
  region.l_whence = SEEK_SET;
  region.l_start = off_t(offset + (f->inExtent() ? f->extentStart() : 0));
  region.l_len = off_t(length);
  const uint32_t wait = how == RegionLock::kLockNow ? 0 : config_.lockWaitMillis;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
  while (fcntl(f->fd(), F_OFD_SETLK, &region) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return dosErrorFromErrno(errno);
    if (std::chrono::steady_clock::now() >= deadline) return DosError::kLockViolation;
    const timespec pause{0, kLockRetryNanos};
    nanosleep(&pause, nullptr);
  }
  return DosError::kNone;
}

}  // namespace vpc
