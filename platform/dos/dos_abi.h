#pragma once
// The numbers a DOS program and DOS agree on, written down once: the interrupt, its function
// numbers (AH), the file attribute bits and the disk transfer area's find record. DOS (Dos,
// the interrupt 21h handlers, find first/next) and the programs' own calls into DOS use these.
#include <cstddef>
#include <cstdint>

namespace vpc {

constexpr uint8_t kDosVector = 0x21;

// Interrupt 21h function numbers (AH).
enum DosFunction : uint8_t {
  kDosDiskReset = 0x0D,  // files' changes to disk: CX handles at DS:DX (0: every file)
  kDosSelectDisk = 0x0E,
  kDosGetDefaultDrive = 0x19,
  kDosSetDta = 0x1A,
  kDosSetVector = 0x25,
  kDosGetDate = 0x2A,
  kDosGetTime = 0x2C,
  kDosGetDta = 0x2F,
  kDosGetVersion = 0x30,
  kDosGetVector = 0x35,
  kDosChangeDirectory = 0x3B,
  kDosCreate = 0x3C,
  kDosOpen = 0x3D,
  kDosClose = 0x3E,
  kDosRead = 0x3F,
  kDosWrite = 0x40,
  kDosDelete = 0x41,
  kDosSeek = 0x42,
  kDosAttributes = 0x43,
  kDosGetCurrentDirectory = 0x47,
  kDosAllocate = 0x48,
  kDosFree = 0x49,
  kDosResize = 0x4A,
  kDosExec = 0x4B,
  kDosGetReturnCode = 0x4D,
  kDosFindFirst = 0x4E,
  kDosFindNext = 0x4F,
  kDosRename = 0x56,
  kDosCreateNew = 0x5B,
  kDosLockRegion = 0x5C,  // AL 0 lock, 1 unlock, 2 lock for reading (shared), 3 lock without
                          // waiting: BX handle, CX:DX offset, SI:DI length
  kDosCommit = 0x68,
  kDosCopyRange = 0x6F,  // ours: copy between two files on the host, DS:DX at [0]2 from handle
                         // [2]2 to handle [4]4 from offset [8]4 to offset [12]4 count
};

enum FileAttribute : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolumeLabel = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// DTA record: 00h search state (21 bytes), 15h attribute, 16h time, 18h date, 1Ah size (32-bit),
// 1Eh name (13 bytes, ASCIIZ). The state holds 00h drive letter, 01h template (11), 0Ch search
// attributes, 0Dh entry number (16-bit), 0Fh search number (32-bit).
constexpr size_t kDtaLength = 43;
constexpr size_t kDtaStateLength = 0x15;
constexpr size_t kDtaAttribute = 0x15;
constexpr size_t kDtaTime = 0x16;
constexpr size_t kDtaDate = 0x18;
constexpr size_t kDtaSize = 0x1A;
constexpr size_t kDtaName = 0x1E;
constexpr size_t kDtaNameLength = 13;
constexpr size_t kDtaStateDrive = 0x00;
constexpr size_t kDtaStateTemplate = 0x01;
constexpr size_t kDtaStateAttributes = 0x0C;
constexpr size_t kDtaStateEntry = 0x0D;
constexpr size_t kDtaStateSearch = 0x0F;

}  // namespace vpc
