#include "platform/host/mapped_copy.h"

#include <setjmp.h>
#include <signal.h>

#include <cstring>
#include <mutex>

namespace vpc {

namespace {

struct Guard {
  const uint8_t* begin;
  const uint8_t* end;
  sigjmp_buf jump;
};

// The copy under way on this thread, if any.
thread_local Guard* volatile tGuard = nullptr;
struct sigaction gPrevious {};

void onBus(int sig, siginfo_t* info, void* context) {
  Guard* g = tGuard;
  const uint8_t* at = static_cast<const uint8_t*>(info->si_addr);
  if (g && info->si_code > 0 && at >= g->begin && at < g->end) siglongjmp(g->jump, 1);
  // Not ours: the previous disposition takes it. A fault happens again when this returns; a
  // signal that was sent is sent again.
  sigaction(SIGBUS, &gPrevious, nullptr);
  if (info->si_code <= 0) raise(sig);
  (void)context;
}

std::mutex gInstalling;

// The guard's handler, unless it is already SIGBUS's.
void install() {
  std::lock_guard<std::mutex> lock(gInstalling);
  struct sigaction current {};
  if (sigaction(SIGBUS, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == onBus) return;
  struct sigaction sa {};
  sa.sa_sigaction = onBus;
  sigemptyset(&sa.sa_mask);
  // SA_NODEFER: leaving the handler by a jump then leaves the signal mask as it was, so the jump
  // need not restore it (which would be a system call on every copy).
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  gPrevious = current;
  sigaction(SIGBUS, &sa, nullptr);
}

}  // namespace

void GuardMappedCopies() { install(); }

bool CopyFromMapping(void* to, const uint8_t* from, size_t n, const uint8_t* probe, const uint8_t* begin,
                     const uint8_t* end) {
  Guard g;
  g.begin = begin;
  g.end = end;
  if (sigsetjmp(g.jump, 0) != 0) {
    tGuard = nullptr;
    return false;
  }
  tGuard = &g;
  std::memcpy(to, from, n);
  (void)*static_cast<const volatile uint8_t*>(probe);
  tGuard = nullptr;
  return true;
}

}  // namespace vpc
