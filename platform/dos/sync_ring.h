#pragma once
// Syncing several host files with one system call: an fsync request for each goes into an
// io_uring at once, the kernel's workers run them side by side, and the call returns when every
// one is done. No thread of ours is woken: on a busy host, handing a sync to a waiting thread
// and taking its answer back costs more than the call itself. Where the kernel offers no ring
// (too old, or forbidden to this process), ok() is false and the caller syncs another way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/unique_fd.h"

struct io_uring_sqe;
struct io_uring_cqe;

namespace vpc {

class SyncRing {
 public:
  SyncRing();
  ~SyncRing();
  SyncRing(const SyncRing&) = delete;
  SyncRing& operator=(const SyncRing&) = delete;

  bool ok() const { return ring_.valid(); }
  // Syncs every descriptor, in rounds of kEntries: `results` gets 0 for each one synced, else
  // its errno. False when the ring could not be used (it is then given up for good): the caller
  // syncs them all another way.
  bool syncAll(const std::vector<int>& fds, std::vector<int>& results);

  static constexpr unsigned kEntries = 8;

 private:
  // One round of at most kEntries; false when the ring itself failed (results untouched then).
  bool round(const int* fds, size_t n, int* results);

  UniqueFd ring_;
  void* sqRing_ = nullptr;
  size_t sqRingSize_ = 0;
  void* cqRing_ = nullptr;  // the same mapping as sqRing_ when the kernel maps both at once
  size_t cqRingSize_ = 0;
  io_uring_sqe* sqes_ = nullptr;
  size_t sqesSize_ = 0;
  unsigned *sqHead_ = nullptr, *sqTail_ = nullptr, *sqMask_ = nullptr, *sqArray_ = nullptr;
  unsigned *cqHead_ = nullptr, *cqTail_ = nullptr, *cqMask_ = nullptr;
  io_uring_cqe* cqes_ = nullptr;
};

}  // namespace vpc
