#pragma once
// The DOS interface as the system's code calls it through interrupt 21h: the function numbers,
// attributes and find record of DOS itself (platform/dos/dos_abi.h), and the error, access and
// seek codes in the form callers compare them with.
#include <cstdint>

#include "platform/dos/dos_abi.h"
#include "platform/dos/dos_error.h"

namespace mv {

using vpc::kDosVector;
using enum vpc::DosFunction;

using vpc::kDtaAttribute;
using vpc::kDtaDate;
using vpc::kDtaLength;
using vpc::kDtaName;
using vpc::kDtaNameLength;
using vpc::kDtaSize;
using vpc::kDtaTime;

// DOS error codes the callers tell apart.
enum DosCode : uint16_t {
  kDosDone = vpc::code(vpc::DosError::kNone),
  kDosInvalidFunction = vpc::code(vpc::DosError::kInvalidFunction),
  kDosFileNotFound = vpc::code(vpc::DosError::kFileNotFound),
  kDosPathNotFound = vpc::code(vpc::DosError::kPathNotFound),
  kDosTooManyOpenFiles = vpc::code(vpc::DosError::kTooManyOpenFiles),
  kDosAccessDenied = vpc::code(vpc::DosError::kAccessDenied),
  kDosInvalidHandle = vpc::code(vpc::DosError::kInvalidHandle),
  kDosNoMemory = vpc::code(vpc::DosError::kInsufficientMemory),
  kDosNoMoreFiles = vpc::code(vpc::DosError::kNoMoreFiles),
  kDosLockViolation = vpc::code(vpc::DosError::kLockViolation),
  kDosFileExists = vpc::code(vpc::DosError::kFileExists),
  // Not from DOS: a read that met the end of the file, or a write that stored fewer bytes than
  // asked (a full disk), before every byte moved.
  kDosShortTransfer = 0x100,
};

enum DosAccess : uint8_t { kDosReadOnly = 0, kDosWriteOnly = 1, kDosReadWrite = 2 };
enum DosSeekFrom : uint8_t { kDosFromStart = 0, kDosFromCurrent = 1, kDosFromEnd = 2 };

// Search attributes for find first, as the programs name them.
enum DosAttribute : uint8_t {
  kDosAttrNormal = 0x00,
  kDosAttrReadOnly = vpc::kAttrReadOnly,
  kDosAttrHidden = vpc::kAttrHidden,
  kDosAttrSystem = vpc::kAttrSystem,
  kDosAttrDirectory = vpc::kAttrDirectory,
};

}  // namespace mv
