// Copying between two open files inside the host.
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"

namespace vpc {

DosError Dos::copyRange(uint16_t from, uint32_t fromOffset, uint16_t to, uint32_t toOffset, uint32_t count) {
  enter();
  machine_.noteActivity();
  DosError e;
  OpenFile* source = lookup(from, e);
  OpenFile* target = source ? lookup(to, e) : nullptr;
  if (!target) return e;
  if (!source->canRead() || !target->canWrite()) return DosError::kAccessDenied;
  // A seam in place of the host's calls sees every byte go through it; devices have no file.
  if (io_ != &defaultIo_ || source->isDevice() || target->isDevice()) return DosError::kInvalidFunction;
  if (uint64_t(toOffset) + count > OpenFile::kLastPosition) return DosError::kInvalidFunction;
  handles_.dropBuffers(target->dev(), target->ino());
  loff_t in = fromOffset, out = toOffset;
  for (uint64_t left = count; left > 0;) {
    ssize_t n = ::copy_file_range(source->fd(), &in, target->fd(), &out, size_t(left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      target->wroteUpTo(uint64_t(out));
      return n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                 ? DosError::kInvalidFunction
                 : dosErrorFromErrno(errno);
    }
    left -= uint64_t(n);
  }
  target->wroteUpTo(uint64_t(out));
  return DosError::kNone;
}

}  // namespace vpc
