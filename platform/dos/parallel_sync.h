#pragma once
// Syncing several host files at once. Each file is synced by its own fsync and the call returns
// when all are done, so the caller sees one blocking call; syncs that reach the disk together
// share its cache flush. With the host's own file calls the syncs go through one io_uring
// (sync_ring.h); with a stand-in for them (tests), or where the kernel has no ring, the first runs
// on the calling thread and the others on helper threads that wait for work between calls
// (starting a thread per sync costs more than the sync on a busy host).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dos/host_file_io.h"
#include "platform/dos/sync_ring.h"

namespace vpc {

class ParallelSync {
 public:
  ParallelSync() = default;
  ~ParallelSync();
  ParallelSync(const ParallelSync&) = delete;
  ParallelSync& operator=(const ParallelSync&) = delete;

  // 0 for each descriptor synced, else its errno.
  std::vector<int> syncAll(HostFileIo& io, const std::vector<int>& fds);

 private:
  struct Helper {
    std::mutex m;
    std::condition_variable cv;
    HostFileIo* io = nullptr;
    int fd = -1;
    int result = 0;
    bool busy = false, stop = false;
    std::thread thread;
  };
  static void run(Helper& h);
  static int syncOne(HostFileIo& io, int fd);

  std::unique_ptr<SyncRing> ring_;  // made at the first sync of several files
  std::vector<std::unique_ptr<Helper>> helpers_;
};

}  // namespace vpc
