/*
 * Translates host errno values into DOS error codes by searching one constant table from the top,
 * and answers separately whether an errno counts as a device error. Both lookups depend on nothing
 * but their argument, and the two tables have to be kept in step by hand.
 */
#include "platform/dos/dos_error.h"

#include <cerrno>

namespace vpc {

namespace {
struct ErrnoEntry {
  int err;
  DosError dos;
};

constexpr ErrnoEntry kErrnoTable[] = {
    {ENOENT, DosError::kFileNotFound},
    {ENOTDIR, DosError::kPathNotFound},
    {ENAMETOOLONG, DosError::kPathNotFound},
    {ELOOP, DosError::kPathNotFound},
    {EMFILE, DosError::kTooManyOpenFiles},
    {ENFILE, DosError::kTooManyOpenFiles},
    {EACCES, DosError::kAccessDenied},
    {EPERM, DosError::kAccessDenied},
    {EISDIR, DosError::kAccessDenied},
    {ETXTBSY, DosError::kAccessDenied},
    {EBUSY, DosError::kAccessDenied},
    {ENOTEMPTY, DosError::kAccessDenied},
    {EROFS, DosError::kAccessDenied},
    {EBADF, DosError::kInvalidHandle},
    {ENOMEM, DosError::kInsufficientMemory},
    {EINVAL, DosError::kInvalidAccess},
    {ENODEV, DosError::kInvalidDrive},
    {ENXIO, DosError::kInvalidDrive},
    {EXDEV, DosError::kNotSameDevice},
    {EEXIST, DosError::kFileExists},
    {EIO, DosError::kGeneralFailure},
    {ENOSPC, DosError::kWriteFault},
    {EDQUOT, DosError::kWriteFault},
};

// Each value here also has a row in kErrnoTable, so a device error has a mapped code as well:
// ENOSPC, for example, gives kWriteFault.
constexpr int kDeviceErrors[] = {EIO, ENOSPC, EROFS, EDQUOT};
}  // namespace

DosError dosErrorFromErrno(int err) {
  for (const ErrnoEntry& e : kErrnoTable)
    if (e.err == err) return e.dos;
  return DosError::kAccessDenied;
}

bool isDeviceError(int err) {
  for (int d : kDeviceErrors)
    if (d == err) return true;
  return false;
}

}  // namespace vpc
