#pragma once
// A disk with `budget` bytes free, for the catalog tools' disk-full tests: a write past a file's
// end takes what is left and then fails (ENOSPC); a write over bytes a file already has needs no
// room, as on a real disk. `grown` counts the bytes files grew by, with or without a budget.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/dos/host_file_io.h"

namespace mv::test {

struct FillingDisk : vpc::HostFileIo {
  int64_t budget = -1;  // negative: no limit
  int64_t grown = 0;
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    struct stat st {};
    if (fstat(fd, &st) != 0) return HostFileIo::pwrite(fd, buf, n, at);
    const off_t end = std::max<off_t>(st.st_size, at);
    const size_t inside = size_t(std::clamp<off_t>(st.st_size - at, 0, off_t(n)));
    const size_t room = budget < 0 ? n : inside + size_t(std::min<int64_t>(budget, int64_t(n - inside)));
    if (room == 0 && n > 0) return errno = ENOSPC, -1;
    ssize_t done = HostFileIo::pwrite(fd, buf, room, at);
    const int64_t more = done > 0 ? std::max<int64_t>(0, int64_t(at + done) - int64_t(end)) : 0;
    grown += more;
    if (budget >= 0) budget -= more;
    return done;
  }
};

}  // namespace mv::test
