/*
 * Drives an io_uring directly through its shared memory. The constructor maps the queues and sets
 * ring_ last, so ok() holds only once every pointer is in place. syncAll splits the list into
 * rounds; a round fills request slots, publishes the new tail and enters the kernel until each
 * request has its answer. Since a successful round collects all its answers, the next one can
 * reuse the slots.
 */
#include "platform/dos/sync_ring.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vpc {
namespace {

template <class T>
T* At(void* base, uint32_t offset) {
  return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

void* Map(int fd, size_t size, off_t what) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, what);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

SyncRing::SyncRing() {
  io_uring_params p{};
  const long fd = syscall(__NR_io_uring_setup, kEntries, &p);
  if (fd < 0) return;
  UniqueFd ring{static_cast<int>(fd)};
  // Each size runs from the start of the ring to the end of its last array.
  sqRingSize_ = p.sq_off.array + p.sq_entries * sizeof(unsigned);
  cqRingSize_ = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
  // One mapping then serves both rings, so it must cover the larger.
  if (p.features & IORING_FEAT_SINGLE_MMAP) sqRingSize_ = cqRingSize_ = std::max(sqRingSize_, cqRingSize_);
  sqRing_ = Map(ring.get(), sqRingSize_, IORING_OFF_SQ_RING);
  cqRing_ = (p.features & IORING_FEAT_SINGLE_MMAP) ? sqRing_ : Map(ring.get(), cqRingSize_, IORING_OFF_CQ_RING);
  sqesSize_ = p.sq_entries * sizeof(io_uring_sqe);
  sqes_ = static_cast<io_uring_sqe*>(Map(ring.get(), sqesSize_, IORING_OFF_SQES));
  if (!sqRing_ || !cqRing_ || !sqes_) return;  // the destructor unmaps what was mapped
  sqHead_ = At<unsigned>(sqRing_, p.sq_off.head);
  sqTail_ = At<unsigned>(sqRing_, p.sq_off.tail);
  sqMask_ = At<unsigned>(sqRing_, p.sq_off.ring_mask);
  sqArray_ = At<unsigned>(sqRing_, p.sq_off.array);
  cqHead_ = At<unsigned>(cqRing_, p.cq_off.head);
  cqTail_ = At<unsigned>(cqRing_, p.cq_off.tail);
  cqMask_ = At<unsigned>(cqRing_, p.cq_off.ring_mask);
  cqes_ = At<io_uring_cqe>(cqRing_, p.cq_off.cqes);
  ring_ = std::move(ring);
}

SyncRing::~SyncRing() {
  if (sqes_) munmap(sqes_, sqesSize_);
  // A shared mapping must be unmapped only once, through sqRing_.
  if (cqRing_ && cqRing_ != sqRing_) munmap(cqRing_, cqRingSize_);
  if (sqRing_) munmap(sqRing_, sqRingSize_);
}

bool SyncRing::round(const int* fds, size_t n, int* results) {
  // The counters run on and wrap; the mask turns them into slots. With mask 7, a tail of 14 and 3
  // requests use slots 6, 7 and 0. Comparing with != keeps the loop right across the wrap.
  const unsigned first = *sqTail_, last = first + unsigned(n);
  for (unsigned at = first; at != last; ++at) {
    const unsigned slot = at & *sqMask_;
    io_uring_sqe& e = sqes_[slot];
    std::memset(&e, 0, sizeof e);
    e.opcode = IORING_OP_FSYNC;
    e.fd = fds[at - first];
    e.flags = IOSQE_ASYNC;  // a sync blocks: straight to the kernel's workers, all at once
    e.user_data = at - first;
    sqArray_[slot] = slot;
  }
  // Release order makes the filled entries visible to the kernel before the tail that announces
  // them.
  __atomic_store_n(sqTail_, last, __ATOMIC_RELEASE);
  size_t done = 0;
  for (int failures = 0; done < n;) {
    // Counted afresh on each pass, so requests the kernel has already taken are not submitted
    // twice after an interrupted call.
    const unsigned waiting = last - __atomic_load_n(sqHead_, __ATOMIC_ACQUIRE);  // not yet taken by the kernel
    // EINTR is simply retried; the fourth other failure within a round ends it.
    if (syscall(__NR_io_uring_enter, ring_.get(), waiting, unsigned(n - done), IORING_ENTER_GETEVENTS, nullptr, 0) < 0 &&
        errno != EINTR && ++failures > 3) {
      // A ring that keeps refusing is given up for good, whatever it still holds; the caller
      // syncs every file another way.
      ring_.reset();
      return false;
    }
    unsigned head = *cqHead_;
    const unsigned end = __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE);
    for (; head != end; ++head) {
      const io_uring_cqe& c = cqes_[head & *cqMask_];
      // Answers may come in any order, so user_data says whose it is. A negative res is an errno:
      // -5 is stored as 5.
      if (c.user_data < n) results[c.user_data] = c.res < 0 ? -c.res : 0;
      ++done;
    }
    // Moving the head gives the slots back to the kernel, so it follows the reading of their
    // answers.
    __atomic_store_n(cqHead_, head, __ATOMIC_RELEASE);
  }
  return true;
}

bool SyncRing::syncAll(const std::vector<int>& fds, std::vector<int>& results) {
  results.assign(fds.size(), 0);
  // 20 files go in rounds of 8, 8 and 4.
  for (size_t from = 0; from < fds.size(); from += kEntries) {
    if (!ok() || !round(fds.data() + from, std::min<size_t>(kEntries, fds.size() - from), results.data() + from))
      return false;
  }
  return true;
}

}  // namespace vpc
