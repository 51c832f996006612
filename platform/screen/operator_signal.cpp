#include "platform/screen/operator_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vpc {

namespace {
// Signal-handler state: the only globals, as a handler can reach nothing else.
constexpr int kMaxSignals = 4;
int gPipe[2] = {-1, -1};
int gUsers = 0;
int gSignals[kMaxSignals] = {kOperatorF1Signal};
int gSignalCount = 1;
struct sigaction gPrevious[kMaxSignals];

void onSignal(int) {
  int saved = errno;
  char b = 1;
  if (gPipe[1] >= 0) (void)!write(gPipe[1], &b, 1);
  errno = saved;
}

void restore(int upTo) {
  for (int i = 0; i < upTo; ++i) sigaction(gSignals[i], &gPrevious[i], nullptr);
}
}  // namespace

void OperatorSignal::alsoOn(int signal) {
  if (gUsers != 0 || gSignalCount == kMaxSignals) return;
  for (int i = 0; i < gSignalCount; ++i)
    if (gSignals[i] == signal) return;
  gSignals[gSignalCount++] = signal;
}

OperatorSignal::OperatorSignal() {
  if (gUsers == 0) {
    if (pipe2(gPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      gPipe[0] = gPipe[1] = -1;
      return;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < gSignalCount; ++i) {
      if (sigaction(gSignals[i], &sa, &gPrevious[i]) != 0) {
        restore(i);
        close(gPipe[0]);
        close(gPipe[1]);
        gPipe[0] = gPipe[1] = -1;
        return;
      }
    }
  }
  ++gUsers;
  installed_ = true;
}

OperatorSignal::~OperatorSignal() {
  if (!installed_) return;
  if (--gUsers == 0) {
    restore(gSignalCount);
    close(gPipe[0]);
    close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
  }
}

int OperatorSignal::takePresses() {
  if (!installed_) return 0;
  int n = 0;
  char buf[64];
  for (;;) {
    ssize_t got = read(gPipe[0], buf, sizeof buf);
    if (got <= 0) break;
    n += int(got);
  }
  return n;
}

void OperatorSignal::collectPollFds(std::vector<pollfd>& fds) const {
  if (installed_) fds.push_back(pollfd{gPipe[0], POLLIN, 0});
}

}  // namespace vpc
