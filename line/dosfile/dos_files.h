#pragma once
// File helpers over DOS: open, close, create, size and delete, each reporting a small status
// that callers compare with the constants below (1 is always success). Results come back through
// the caller's variables; an output is left as it was when the call fails. Paths are
// NUL-terminated texts; one that fills its buffer without a NUL ends where the buffer ends.
#include <cstdint>
#include <span>

namespace vpc {
class Machine;
}

namespace mv {

// Modes of OpenFile.
enum OpenFileMode : uint16_t {
  kOpenRead = 1,
  kOpenWrite = 2,
  kOpenReadWrite = 3,
};

enum OpenFileStatus : uint8_t {
  kOpenDone = 1,
  kOpenFailed = 2,  // not found, or any failure without a status of its own
  kOpenAccessDenied = 3,
  kOpenTooManyFiles = 4,
};

enum CloseFileStatus : uint8_t {
  kCloseDone = 1,
  kCloseFailed = 3,
};

enum CreateFileStatus : uint8_t {
  kCreateDone = 1,
  kCreateFailed = 3,
};

// Other DOS errors come back as their own code.
enum DeleteFileStatus : uint8_t {
  kDeleteDone = 1,
  kDeleteNotFound = 2,
  kDeletePathNotFound = 3,
  kDeleteAccessDenied = 4,
};

// Attribute byte of CreateFile.
enum FileAttribute : uint16_t {
  kFileNormal = 0x00,
  kFileReadOnly = 0x01,
  kFileHidden = 0x02,
  kFileSystem = 0x04,
  kFileArchive = 0x20,
};

void OpenFile(vpc::Machine& m, std::span<const char> path, uint16_t& handle, uint16_t mode, uint8_t& status);
void CloseFile(vpc::Machine& m, const uint16_t& handle, uint8_t& status);
// An existing file is truncated to 0 bytes.
void CreateFile(vpc::Machine& m, std::span<const char> path, uint16_t attributes, uint16_t& handle,
                uint8_t& status);
// Moves to the end of the file and gives the low 16 bits of that position, so that the next
// write appends.
void FileSize(vpc::Machine& m, const uint16_t& handle, uint16_t& size);
void DeleteFile(vpc::Machine& m, std::span<const char> path, uint8_t& status);

}  // namespace mv
