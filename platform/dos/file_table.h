#pragma once
// Open files and the process's handle table. DOS handles 0-4 are the standard devices (here they
// read nothing and swallow what is written); a process has at most 20 handles.
//
// Reads are served from a buffer so that programs reading one byte per DOS call stay fast. A
// buffer only ever holds what the file held when it was filled, and every write or truncation
// through any handle of this DOS drops the buffers of all handles on that file, so positions,
// sizes and contents look exactly as without it. A seek to a given place (from the start or the
// end) forgets the buffer and the small read after it takes only what it asks for: a program
// that seeks and reads sees what the file holds now, whoever wrote it, and reading one record
// at a random place does not pull in the bytes around it.
//
// A file opened for reading may have its first page mapped (HeadPage): reads inside that page
// are then copied from the mapping, which always shows what the file holds now, without a system
// call. That is where the catalogs keep their headers, which every catalog call reads.
#include <sys/types.h>

#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/head_page.h"
#include "platform/dos/host_file_io.h"
#include "platform/machine/short_copy.h"

namespace vpc {

enum class AccessMode : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class SeekMethod : uint8_t { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

class OpenFile {
 public:
  static constexpr uint32_t kLastPosition = 0xFFFFFFFFu;  // DOS positions are 32-bit

  // A standard device: reads give end of file, writes are accepted and dropped.
  OpenFile() = default;
  OpenFile(UniqueFd fd, AccessMode access, std::string dosPath, std::string hostPath, dev_t dev, ino_t ino);

  bool isDevice() const { return !fd_.valid(); }
  bool canRead() const { return access_ != AccessMode::kWrite; }
  bool canWrite() const { return access_ != AccessMode::kRead; }
  bool sameFile(dev_t dev, ino_t ino) const { return !isDevice() && dev_ == dev && ino_ == ino; }
  dev_t dev() const { return dev_; }
  ino_t ino() const { return ino_; }
  int fd() const { return fd_.get(); }
  const std::string& dosPath() const { return dosPath_; }
  const std::string& hostPath() const { return hostPath_; }

  uint32_t position() const { return position_; }
  void setPosition(uint32_t p) { position_ = p; }
  // A seek from the start or the end: nothing read before it is reused.
  void seekTo(uint32_t p) {
    position_ = p;
    bufferLength_ = 0;
    placed_ = true;
  }

  // Bytes read (0 at end of file), or -1 with errno when nothing could be read.
  ssize_t read(HostFileIo& io, uint8_t* dst, size_t n);
  // A sequential read past the mapped first page that the buffer holds whole, as read() would
  // serve it; false (nothing done) otherwise.
  bool readBuffered(uint8_t* dst, size_t n) {
    const uint32_t at = position_ - bufferStart_;  // wraps high when before the buffer
    if (placed_ || at > bufferLength_ || n > bufferLength_ - at || n > kLastPosition - position_) return false;
    if (head_ && position_ < head_->size()) return false;  // the mapping shows the newer bytes
    CopyShort(dst, buffer_.get() + at, n);
    position_ += uint32_t(n);
    return true;
  }
  // Bytes written, or -1 with errno when nothing could be written.
  ssize_t write(HostFileIo& io, const uint8_t* src, size_t n);
  // Sets the file's size to the current position (DOS write of 0 bytes).
  int truncate(HostFileIo& io);

  // Reads inside the first page come from a mapping of it; `size` is the file's size now.
  void mapHead(uint64_t size) { head_ = std::make_unique<HeadPage>(fd_.get(), size); }
  // The file was seen to hold `size` bytes.
  void sawSize(uint64_t size) {
    if (head_) head_->sawSize(size);
  }

  // The file is the `length` bytes from `start` of its host file (a file in a disc image): reads
  // stay within them, and a host file that ends before they do fails the read there (EIO).
  void setExtent(uint64_t start, uint32_t length) {
    extentStart_ = start;
    extentLength_ = length;
    inExtent_ = true;
  }
  bool inExtent() const { return inExtent_; }
  uint64_t extentStart() const { return extentStart_; }
  uint32_t extentLength() const { return extentLength_; }

  void dropBuffer() { bufferLength_ = 0; }
  // Bytes up to `end` were written to the file behind this handle's back (a copy on the host).
  void wroteUpTo(uint64_t end) {
    dropBuffer();
    unsynced_ = true;
    sawSize(end);
  }
  // Written to since the last commit.
  bool unsynced() const { return unsynced_; }
  void synced() { unsynced_ = false; }
  // Made by this handle: its directory entry is synced with its first commit.
  bool newEntry() const { return newEntry_; }
  void setNewEntry(bool on) { newEntry_ = on; }

 private:
  UniqueFd fd_;
  AccessMode access_ = AccessMode::kReadWrite;
  std::string dosPath_, hostPath_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  uint32_t position_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t bufferStart_ = 0;
  uint32_t bufferLength_ = 0;
  bool placed_ = false;  // the next read is the first since a seek to a given place
  bool unsynced_ = false;
  bool newEntry_ = false;
  std::unique_ptr<HeadPage> head_;
  bool inExtent_ = false;
  uint64_t extentStart_ = 0;
  uint32_t extentLength_ = 0;

  ssize_t preadAt(HostFileIo& io, uint8_t* dst, size_t n, uint32_t at);
};

// Moves a file's position as DOS function 42h does: from the start the offset is a plain 32-bit
// position; from the current place or the end, a position before the start or past 4 GB is
// refused (seek error) rather than wrapped.
DosError seekFile(OpenFile& f, SeekMethod method, int32_t offset, uint32_t& position);

class HandleTable {
 public:
  static constexpr uint16_t kMaxHandles = 20;
  static constexpr uint16_t kReservedHandles = 5;

  HandleTable();

  // The lowest free handle, or too many open files.
  DosError add(std::unique_ptr<OpenFile> file, uint16_t& handle);
  bool hasFree() const;
  OpenFile* get(uint16_t handle) const;
  std::unique_ptr<OpenFile> take(uint16_t handle);
  // A write through one handle: no handle on that file may keep bytes read before it.
  void dropBuffers(dev_t dev, ino_t ino);
  // Someone outside this DOS (a child program) may have changed any file.
  void dropAllBuffers();

 private:
  std::array<std::unique_ptr<OpenFile>, kMaxHandles> slots_;
};

}  // namespace vpc
