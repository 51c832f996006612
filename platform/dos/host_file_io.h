#pragma once
// The host calls that move file data. DOS goes through this seam so that tests can make a disk
// fail (an I/O error, a full disk) exactly where they want to. Each call returns what the system
// call returns and leaves errno set on failure.
#include <sys/types.h>

#include <cstddef>

#include "platform/host/unique_fd.h"

namespace vpc {

class HostFileIo {
 public:
  virtual ~HostFileIo() = default;
  virtual ssize_t pread(int fd, void* buf, size_t n, off_t at);
  virtual ssize_t pwrite(int fd, const void* buf, size_t n, off_t at);
  virtual int ftruncate(int fd, off_t size);
  virtual int fsync(int fd);
  // The file's data and what reading it back needs (its size), not its times.
  virtual int fdatasync(int fd);
  // Whether DOS may read the first page of a file from a mapping of it instead of through
  // pread(). A seam that makes reads fail, or counts them, says no.
  virtual bool mayMap() const { return true; }
};

}  // namespace vpc
