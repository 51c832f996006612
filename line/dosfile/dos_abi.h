#pragma once
// The DOS interface as the system's code calls it through interrupt 21h: function numbers, the
// error codes callers tell apart, access and seek codes and file attributes.
#include <cstdint>

namespace mv {

constexpr uint8_t kDosVector = 0x21;

// Interrupt 21h functions (AH).
enum DosFunctionNumber : uint8_t {
  kDosSetDta = 0x1A,
  kDosGetDate = 0x2A,
  kDosGetTime = 0x2C,
  kDosGetDta = 0x2F,
  kDosCreate = 0x3C,
  kDosOpen = 0x3D,
  kDosClose = 0x3E,
  kDosRead = 0x3F,
  kDosWrite = 0x40,
  kDosDelete = 0x41,
  kDosSeek = 0x42,
  kDosAllocate = 0x48,
  kDosFree = 0x49,
  kDosFindFirst = 0x4E,
  kDosFindNext = 0x4F,
  kDosCreateNew = 0x5B,
  kDosLockRegion = 0x5C,  // AL 0 lock, 1 unlock, 2 lock for reading (shared): BX handle,
                          // CX:DX offset, SI:DI length
  kDosCommit = 0x68,
  kDosDiskReset = 0x0D,  // files' changes to disk: CX handles at DS:DX (0: every file)
  kDosCopyRange = 0x6F,  // ours: copy between two files on the host, DS:DX at [0]2 from handle
                         // [2]2 to handle [4]4 from offset [8]4 to offset [12]4 count
};

// DOS error codes the callers tell apart.
enum DosCode : uint16_t {
  kDosDone = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNoMemory = 8,
  kDosNoMoreFiles = 18,
  kDosLockViolation = 33,
  kDosFileExists = 80,
  // Not from DOS: a read that met the end of the file, or a write that stored fewer bytes than
  // asked (a full disk), before every byte moved.
  kDosShortTransfer = 0x100,
};

enum DosAccess : uint8_t { kDosReadOnly = 0, kDosWriteOnly = 1, kDosReadWrite = 2 };
enum DosSeekFrom : uint8_t { kDosFromStart = 0, kDosFromCurrent = 1, kDosFromEnd = 2 };

enum DosAttribute : uint8_t {
  kDosAttrNormal = 0x00,
  kDosAttrReadOnly = 0x01,
  kDosAttrHidden = 0x02,
  kDosAttrSystem = 0x04,
  kDosAttrDirectory = 0x10,
};

}  // namespace mv
