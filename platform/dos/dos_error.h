#pragma once
// DOS error codes (the values AX holds when interrupt 21h returns with carry set) and the one
// table that turns a host errno into them.
#include <cstdint>

namespace vpc {

enum class DosError : uint16_t {
  kNone = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidBlock = 9,
  kInvalidAccess = 12,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kSeekError = 25,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kLockViolation = 33,
  kFileExists = 80,
};

constexpr uint16_t code(DosError e) { return uint16_t(e); }

// The DOS code for a host error. Errors without an entry give access denied, which is what DOS
// programs treat as "could not do it" in general.
DosError dosErrorFromErrno(int err);

// Errors of the medium rather than of the request (I/O error, full disk or quota, read-only file
// system). They go to the critical-error handler instead of straight back to the program.
bool isDeviceError(int err);

}  // namespace vpc
