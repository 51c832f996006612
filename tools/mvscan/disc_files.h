#pragma once
// The disc as mvscan reads it: through DOS (find first / next, open, read, seek), so that a drive
// on a host directory and one on a disc image are read alike.
#include <cstdint>
#include <string>
#include <vector>

#include "cards/dos_io.h"
#include "tools/mvscan/archive_diz.h"

namespace mv::scan {

struct DiscEntry {
  std::string name;  // the DOS name, in capitals
  bool directory = false;
  uint32_t size = 0;
  uint16_t date = 0;  // DOS packed: (year - 1980) << 9 | month << 5 | day
};

// The entries of a directory ("D:\" or "D:\GAMES"): its files (hidden and system ones left out)
// and its subdirectories, without "." and "..", in name order. The DOS error code; a directory
// without entries is no error.
uint16_t ListDirectory(DosIo& dos, const std::string& directory, std::vector<DiscEntry>& entries);

// A file's first `limit` bytes (all of a smaller one) into `bytes`; the DOS error code.
uint16_t ReadFileStart(DosIo& dos, const std::string& path, size_t limit, std::string& bytes);

// "MM/DD/YY" of a DOS packed date.
std::string DateText(uint16_t dosDate);

// An archive read through a DOS handle, in pieces through a buffer in DOS memory.
class DosArchiveBytes : public ArchiveBytes {
 public:
  DosArchiveBytes(DosIo& dos, uint16_t handle, const DosBlock& buffer) : dos_(dos), handle_(handle), buffer_(buffer) {}
  long Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int whence) override;

 private:
  DosIo& dos_;
  uint16_t handle_;
  const DosBlock& buffer_;
};

}  // namespace mv::scan
