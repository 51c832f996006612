/*
 * Does the reading, writing and positioning of open files and keeps the table that maps handle
 * numbers to them. A read is served from the mapped first page, straight from the file after a
 * seek to a given place, or through the handle's buffer, and seekFile() decides which by how it
 * moves the position. Writing and truncating drop only the handle's own buffer, so the caller must
 * also use HandleTable::dropBuffers() for other handles on the same file.
 */
#include "platform/dos/file_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vpc {

namespace {
constexpr size_t kReadBufferSize = 64 * 1024;
constexpr uint64_t kMaxPosition = 0xFFFFFFFFu;  // DOS positions are 32-bit

// Keeps later additions to the 32-bit position from wrapping: at 0xFFFFFFF0 there is room for 15
// bytes, at the last position for none.
size_t roomBefore4G(uint32_t position, size_t n) {
  return size_t(std::min<uint64_t>(n, kMaxPosition - position));
}
}  // namespace

OpenFile::OpenFile(UniqueFd fd, AccessMode access, std::string dosPath, std::string hostPath, dev_t dev,
                   ino_t ino)
    : fd_(std::move(fd)), access_(access), dosPath_(std::move(dosPath)), hostPath_(std::move(hostPath)),
      dev_(dev), ino_(ino) {}

// `at` counts from the start of the extent. With an extent of 100 bytes at 2048, 64 bytes asked
// for at 80 become 20 bytes at host offset 2128.
ssize_t OpenFile::preadAt(HostFileIo& io, uint8_t* dst, size_t n, uint32_t at) {
  if (!inExtent_) return io.pread(fd_.get(), dst, n, off_t(at));
  if (at >= extentLength_) return 0;
  n = std::min<size_t>(n, extentLength_ - at);
  ssize_t r = io.pread(fd_.get(), dst, n, off_t(extentStart_ + at));
  // The extent promises more bytes here, so the end of the host file is an error and not the end
  // of the DOS file.
  if (r == 0 && n > 0) {
    errno = EIO;
    return -1;
  }
  return r;
}

ssize_t OpenFile::read(HostFileIo& io, uint8_t* dst, size_t n) {
  if (isDevice()) return 0;
  n = roomBefore4G(position_, n);
  if (head_ && head_->copy(position_, dst, n)) {
    // This was the first read after any seek, so the next one may use the buffer.
    placed_ = false;
    position_ += uint32_t(n);
    return ssize_t(n);
  }
  if (std::exchange(placed_, false)) {
    // The first read at a new place: straight to the caller; a sequential read after it fills
    // the buffer.
    for (;;) {
      ssize_t r = preadAt(io, dst, n, position_);
      if (r < 0 && errno == EINTR) continue;
      if (r > 0) {
        position_ += uint32_t(r);
        sawSize(position_);
      }
      return r;
    }
  }
  size_t total = 0;
  while (total < n) {
    if (position_ >= bufferStart_ && position_ < bufferStart_ + uint64_t(bufferLength_)) {
      // The 32-bit sum may wrap near 4 GB, but the subtraction wraps it back: the bytes left never
      // exceed the buffer size.
      size_t take = std::min<size_t>(n - total, bufferStart_ + bufferLength_ - position_);
      std::memcpy(dst + total, buffer_.get() + (position_ - bufferStart_), take);
      total += take;
      position_ += uint32_t(take);
      continue;
    }
    size_t want = n - total;
    ssize_t r;
    if (want >= kReadBufferSize) {
      // Large reads go straight to the caller.
      r = preadAt(io, dst + total, want, position_);
      if (r > 0) {
        total += size_t(r);
        position_ += uint32_t(r);
        sawSize(position_);
      }
    } else {
      // Left uninitialised: only bytes read into it are ever copied out.
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kReadBufferSize);
      // Emptied first, because a failed read must not leave the old range describing bytes that
      // may have been overwritten.
      bufferLength_ = 0;
      r = preadAt(io, buffer_.get(), kReadBufferSize, position_);
      // The position does not move here; the next turn of the loop copies from the buffer and
      // advances it.
      if (r > 0) {
        bufferStart_ = position_;
        bufferLength_ = uint32_t(r);
        sawSize(uint64_t(position_) + uint32_t(r));
      }
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      // Bytes already delivered are reported as a short read, and the position matches them. The
      // error itself is returned only when there are none.
      return total > 0 ? ssize_t(total) : -1;
    }
    if (r == 0) break;
  }
  return ssize_t(total);
}

ssize_t OpenFile::write(HostFileIo& io, const uint8_t* src, size_t n) {
  if (isDevice()) return ssize_t(n);
  dropBuffer();
  // Set before the outcome is known, so even a failed write leaves the file marked for a commit.
  unsynced_ = true;
  n = roomBefore4G(position_, n);
  size_t total = 0;
  while (total < n) {
    ssize_t w = io.pwrite(fd_.get(), src + total, n - total, off_t(position_));
    if (w < 0) {
      if (errno == EINTR) continue;
      return total > 0 ? ssize_t(total) : -1;
    }
    if (w == 0) break;
    total += size_t(w);
    position_ += uint32_t(w);
  }
  sawSize(position_);
  return ssize_t(total);
}

int OpenFile::truncate(HostFileIo& io) {
  if (isDevice()) return 0;
  dropBuffer();
  unsynced_ = true;
  return io.ftruncate(fd_.get(), off_t(position_));
}

DosError seekFile(OpenFile& f, SeekMethod method, int32_t offset, uint32_t& position) {
  int64_t base;
  switch (method) {
    // An offset of -1 means 0xFFFFFFFF here, not a place before the start.
    case SeekMethod::kFromStart:
      // From the start the offset is a plain 32-bit position.
      f.seekTo(uint32_t(offset));
      position = f.position();
      return DosError::kNone;
    case SeekMethod::kFromCurrent: base = f.position(); break;
    case SeekMethod::kFromEnd: {
      struct stat st;
      if (f.isDevice())
        base = 0;
      else if (f.inExtent())
        base = f.extentLength();
      else if (fstat(f.fd(), &st) != 0)
        return dosErrorFromErrno(errno);
      else
        base = st.st_size;
      f.sawSize(uint64_t(base));
      break;
    }
    default: return DosError::kInvalidFunction;
  }
  // In 64 bits neither end can wrap: -1 from position 0 and +1 from 0xFFFFFFFF are both refused,
  // with the position unchanged.
  int64_t target = base + offset;
  if (target < 0 || uint64_t(target) > kMaxPosition) return DosError::kSeekError;
  // A move from the current place keeps the buffer, so short hops within it cost no new read.
  if (method == SeekMethod::kFromEnd) f.seekTo(uint32_t(target));
  else f.setPosition(uint32_t(target));
  position = f.position();
  return DosError::kNone;
}


// Filling the first five slots makes 5 the first handle add() gives out, until one of them is
// taken.
HandleTable::HandleTable() {
  for (uint16_t h = 0; h < kReservedHandles; ++h) slots_[h] = std::make_unique<OpenFile>();
}

// The table owns the file from here. When it is full, the file is destroyed on return and `handle`
// is left untouched.
DosError HandleTable::add(std::unique_ptr<OpenFile> file, uint16_t& handle) {
  for (uint16_t h = 0; h < kMaxHandles; ++h) {
    if (!slots_[h]) {
      slots_[h] = std::move(file);
      handle = h;
      return DosError::kNone;
    }
  }
  return DosError::kTooManyOpenFiles;
}

bool HandleTable::hasFree() const {
  for (const auto& f : slots_)
    if (!f) return true;
  return false;
}

OpenFile* HandleTable::get(uint16_t handle) const {
  return handle < kMaxHandles ? slots_[handle].get() : nullptr;
}

std::unique_ptr<OpenFile> HandleTable::take(uint16_t handle) {
  if (handle >= kMaxHandles) return nullptr;
  // Moving the pointer out leaves the slot null, which is what marks the handle free for add().
  return std::move(slots_[handle]);
}

// Matches by device and inode, so handles opened under different paths to one file are all
// covered.
void HandleTable::dropBuffers(dev_t dev, ino_t ino) {
  for (auto& f : slots_)
    if (f && f->sameFile(dev, ino)) f->dropBuffer();
}

void HandleTable::dropAllBuffers() {
  for (auto& f : slots_)
    if (f) f->dropBuffer();
}

}  // namespace vpc
