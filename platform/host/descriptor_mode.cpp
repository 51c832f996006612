#include "platform/host/descriptor_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace vpc {

namespace {

// What a signal handler needs to put a descriptor back. Plain data written before `used` is set,
// so a handler that runs in between sees either the whole slot or none of it.
struct Slot {
  volatile sig_atomic_t used;
  int fd;
  int flags;  // -1: leave the flags alone
  bool hasTermios;
  termios tio;
};

constexpr int kSlots = 8;
Slot gSlots[kSlots];
volatile sig_atomic_t gTop = 0;  // slots are a stack: restored newest first
bool gAtExitRegistered = false;
int gActive = 0;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFatalCount = int(sizeof(kFatalSignals) / sizeof(kFatalSignals[0]));
bool gInstalled[kFatalCount];

// Newest first, so a terminal saved twice (standard input and output on one device) ends in the
// state it had before the first save.
void restoreAll() {
  for (int i = gTop - 1; i >= 0; --i) {
    Slot& s = gSlots[i];
    if (!s.used) continue;
    if (s.hasTermios) tcsetattr(s.fd, TCSANOW, &s.tio);
    if (s.flags >= 0) fcntl(s.fd, F_SETFL, s.flags);
  }
}

void onFatalSignal(int sig) {
  int saved = errno;
  restoreAll();
  errno = saved;
  // Installed with SA_RESETHAND | SA_NODEFER: the default action is back and takes effect now.
  raise(sig);
}

void onExit() { restoreAll(); }

void installHandlers() {
  if (!gAtExitRegistered) {
    std::atexit(onExit);
    gAtExitRegistered = true;
  }
  for (int i = 0; i < kFatalCount; ++i) {
    struct sigaction old {};
    if (sigaction(kFatalSignals[i], nullptr, &old) != 0) continue;
    // A handler the program set up itself ends the program its own way, and the guards'
    // destructors or exit() restore the modes then. Ignored signals stay ignored.
    if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    gInstalled[i] = sigaction(kFatalSignals[i], &sa, nullptr) == 0;
  }
}

void removeHandlers() {
  for (int i = 0; i < kFatalCount; ++i) {
    if (!gInstalled[i]) continue;
    struct sigaction cur {};
    sigaction(kFatalSignals[i], nullptr, &cur);
    if (cur.sa_handler == onFatalSignal) {
      struct sigaction sa {};
      sa.sa_handler = SIG_DFL;
      sigemptyset(&sa.sa_mask);
      sigaction(kFatalSignals[i], &sa, nullptr);
    }
    gInstalled[i] = false;
  }
}

int claimSlot(int fd, int flags, const termios* tio) {
  if (gTop >= kSlots) {
    while (gTop > 0 && !gSlots[gTop - 1].used) gTop = gTop - 1;
    if (gTop >= kSlots) return -1;
  }
  int i = gTop;
  Slot& s = gSlots[i];
  s.fd = fd;
  s.flags = flags;
  s.hasTermios = tio != nullptr;
  if (tio) s.tio = *tio;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  s.used = 1;
  gTop = i + 1;
  return i;
}

void releaseSlot(int i) {
  gSlots[i].used = 0;
  while (gTop > 0 && !gSlots[gTop - 1].used) gTop = gTop - 1;
}

}  // namespace

void makeRaw(termios& t) {
  cfmakeraw(&t);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

DescriptorModeGuard::DescriptorModeGuard(int fd, const DescriptorModes& modes) : fd_(fd) {
  if (fd_ < 0) return;
  terminal_ = isatty(fd_) && tcgetattr(fd_, &savedTermios_) == 0;
  changedTermios_ = terminal_ && (modes.raw || modes.localLine);
  savedFlags_ = modes.nonBlocking ? fcntl(fd_, F_GETFL) : -1;
  active_ = changedTermios_ || savedFlags_ >= 0;
  if (!active_) return;

  if (gActive++ == 0) installHandlers();
  slot_ = claimSlot(fd_, savedFlags_, changedTermios_ ? &savedTermios_ : nullptr);

  if (savedFlags_ >= 0 && !(savedFlags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, savedFlags_ | O_NONBLOCK);
  if (changedTermios_) {
    termios t = savedTermios_;
    if (modes.raw) makeRaw(t);
    if (modes.localLine) t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd_, TCSANOW, &t);
  }
}

DescriptorModeGuard::~DescriptorModeGuard() {
  if (!active_) return;
  if (changedTermios_) tcsetattr(fd_, TCSANOW, &savedTermios_);
  if (savedFlags_ >= 0) fcntl(fd_, F_SETFL, savedFlags_);
  if (slot_ >= 0) releaseSlot(slot_);
  if (--gActive == 0) removeHandlers();
}

}  // namespace vpc
