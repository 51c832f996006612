#pragma once
// The disc as mvscan reads it: through DOS (find first / next, open, read, seek), so that a drive
// on a host directory and one on a disc image are read alike.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/dos_io.h"
#include "platform/dos/drive_reader.h"
#include "tools/mvscan/archive_diz.h"

namespace mv::scan {

struct DiscEntry {
  std::string name;  // the DOS name, in capitals
  bool directory = false;
  uint32_t size = 0;
  uint16_t date = 0;  // DOS packed: (year - 1980) << 9 | month << 5 | day
  // What the directory's lists say of it, as the card's text, and which list said it (1 + its
  // place among them; 0: none said anything).
  std::string described;
  uint8_t describedBy = 0;
};

// What a directory's listing asks find first for: its subdirectories and read-only files too.
constexpr uint8_t kListAttributes = kDosAttrDirectory | kDosAttrReadOnly;

// The entries of a directory ("D:\" or "D:\GAMES"): its files (hidden and system ones left out)
// and its subdirectories, without "." and "..", in name order. The DOS error code; a directory
// without entries is no error.
uint16_t ListDirectory(DosIo& dos, const std::string& directory, std::vector<DiscEntry>& entries);

// An entry as find first / next gives it, as ListDirectory lists it: false for "." and ".." and
// an entry without a name.
bool MakeDiscEntry(std::string_view name, uint8_t attribute, uint16_t date, uint32_t size, DiscEntry& out);
// The walk's order: by name.
void SortEntries(std::vector<DiscEntry>& entries);

// A file's first `limit` bytes (all of a smaller one) into `bytes`; the DOS error code.
uint16_t ReadFileStart(DosIo& dos, const std::string& path, size_t limit, std::string& bytes);

// The same from a file a DriveReader opened: false when a read failed.
bool ReadStart(vpc::ReaderFile& file, size_t limit, std::string& bytes);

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

// An archive read from a file a DriveReader opened, as DosArchiveBytes reads it through a buffer
// of `piece` bytes: the same pieces, positions and refusals. Failed() says whether the host
// failed a read or a seek, where DOS might have done otherwise (its critical error handler).
class ReaderArchiveBytes : public ArchiveBytes {
 public:
  ReaderArchiveBytes(vpc::ReaderFile& file, size_t piece) : file_(file), piece_(piece) {}
  long Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int whence) override;
  bool Failed() const { return failed_; }

 private:
  vpc::ReaderFile& file_;
  size_t piece_;
  bool failed_ = false;
};

}  // namespace mv::scan
