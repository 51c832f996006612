/*
 * Hands each call once to the system call of the same name, so partial transfers and EINTR go back
 * to the caller.
 */
#include "platform/dos/host_file_io.h"

#include <unistd.h>

namespace vpc {

// Without the leading :: the method would call itself.
ssize_t HostFileIo::pread(int fd, void* buf, size_t n, off_t at) { return ::pread(fd, buf, n, at); }
ssize_t HostFileIo::pwrite(int fd, const void* buf, size_t n, off_t at) { return ::pwrite(fd, buf, n, at); }
int HostFileIo::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int HostFileIo::fsync(int fd) { return ::fsync(fd); }
int HostFileIo::fdatasync(int fd) { return ::fdatasync(fd); }

}  // namespace vpc
