#pragma once
// The host calls that move file data. DOS goes through this seam so that tests can make a disk
// fail (an I/O error, a full disk) exactly where they want to. Each call returns what the system
// call returns and leaves errno set on failure.
#include <sys/types.h>

#include <cstddef>

namespace vpc {

class HostFileIo {
 public:
  virtual ~HostFileIo() = default;
  virtual ssize_t pread(int fd, void* buf, size_t n, off_t at);
  virtual ssize_t pwrite(int fd, const void* buf, size_t n, off_t at);
  virtual int ftruncate(int fd, off_t size);
  virtual int fsync(int fd);
};

// A descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace vpc
