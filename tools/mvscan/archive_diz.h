#pragma once
// The description an archive carries: its FILE_ID.DIZ (or else its DESC.SDI) at the top level,
// read through libarchive (zip, 7z, rar, lha/lzh, cab, tar and cpio, the latter also compressed).
// Only formats and filters that libarchive reads itself are enabled: none runs a host program or
// opens a host file that the archive names. Which of them try a file is chosen by its first bytes
// (a tar is known by its "ustar" mark). A damaged, encrypted or unknown archive just has no
// description.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mv::scan {

// At most this much of a description file is read.
constexpr size_t kMaxDizBytes = 16 * 1024;
// The entries looked at before an archive is given up (a DIZ stands among the first).
constexpr int kMaxEntriesLooked = 4000;

// Where an archive's bytes come from.
class ArchiveBytes {
 public:
  virtual ~ArchiveBytes() = default;
  // `count` bytes at the current position, fewer only at the end of the file (0 there); -1 on
  // an error.
  virtual long Read(void* buffer, size_t count) = 0;
  // `whence` as for lseek (SEEK_SET, SEEK_CUR, SEEK_END); the new position, -1 on an error.
  virtual int64_t Seek(int64_t offset, int whence) = 0;
};

// An archive held in memory.
class MemoryArchiveBytes : public ArchiveBytes {
 public:
  explicit MemoryArchiveBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  long Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int whence) override;

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// The raw text of the archive's description file into `text`; false when it has none.
bool FindArchiveDiz(ArchiveBytes& bytes, std::string& text);

}  // namespace mv::scan
