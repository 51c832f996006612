/*
 * Syncs a batch of files and returns the results in the order of the descriptors. syncAll uses the
 * ring where it can; otherwise each file after the first goes to its own helper. A helper's mutex
 * guards its request and answer: setting busy posts the work, and the helper clears it once result
 * is stored.
 */
#include "platform/dos/parallel_sync.h"

#include <cerrno>
#include <typeinfo>

namespace vpc {

int ParallelSync::syncOne(HostFileIo& io, int fd) { return io.fsync(fd) == 0 ? 0 : errno; }

void ParallelSync::run(Helper& h) {
  std::unique_lock lock(h.m);
  for (;;) {
    h.cv.wait(lock, [&] { return h.busy || h.stop; });
    if (h.stop) return;
    HostFileIo* io = h.io;
    int fd = h.fd;
    // The sync runs unlocked on copies of the request, so the mutex is not held while the disk
    // works.
    lock.unlock();
    int result = syncOne(*io, fd);
    lock.lock();
    h.result = result;
    h.busy = false;
    h.cv.notify_all();
  }
}

std::vector<int> ParallelSync::syncAll(HostFileIo& io, const std::vector<int>& fds) {
  std::vector<int> results(fds.size(), 0);
  if (fds.empty()) return results;
  // The host's own calls, not a stand-in's: the ring makes the same fsync calls.
  if (fds.size() > 1 && typeid(io) == typeid(HostFileIo)) {
    if (!ring_) ring_ = std::make_unique<SyncRing>();
    if (ring_->syncAll(fds, results)) return results;
    // Rounds finished before the ring failed may have left results; they are cleared and every
    // file is synced again.
    results.assign(fds.size(), 0);
  }
  // File i uses helper i - 1, so 4 files need 3 helpers. Helpers stay for later calls, and each is
  // allocated on its own so its thread's reference survives growth of the vector.
  while (helpers_.size() + 1 < fds.size()) {
    auto h = std::make_unique<Helper>();
    h->thread = std::thread(run, std::ref(*h));
    helpers_.push_back(std::move(h));
  }
  for (size_t i = 1; i < fds.size(); ++i) {
    Helper& h = *helpers_[i - 1];
    std::lock_guard lock(h.m);
    h.io = &io;
    h.fd = fds[i];
    h.busy = true;
    h.cv.notify_all();
  }
  results[0] = syncOne(io, fds[0]);
  for (size_t i = 1; i < fds.size(); ++i) {
    Helper& h = *helpers_[i - 1];
    std::unique_lock lock(h.m);
    h.cv.wait(lock, [&] { return !h.busy; });
    results[i] = h.result;
  }
  return results;
}

ParallelSync::~ParallelSync() {
  for (auto& h : helpers_) {
    {
      std::lock_guard lock(h->m);
      h->stop = true;
    }
    h->cv.notify_all();
    h->thread.join();
  }
}

}  // namespace vpc
