#include "platform/screen/operator_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/screen/scan_codes.h"

namespace vpc {

namespace {
// Signal-handler state: the only globals, as a handler can reach nothing else.
constexpr int kMaxSignals = 4;
int gPipe[2] = {-1, -1};
int gUsers = 0;
int gSignals[kMaxSignals] = {kOperatorF1Signal};
KeyEvent gKeys[kMaxSignals] = {kKeyF1};
int gSignalCount = 1;
struct sigaction gPrevious[kMaxSignals];
// Set by the handler once its byte is in the pipe: a look for keys with none pending then costs
// no system call (the door looks once per card of a search).
volatile std::sig_atomic_t gPending = 0;

// The byte written is the signal's place in gSignals.
void onSignal(int signal) {
  int saved = errno;
  char b = 0;
  for (int i = 0; i < gSignalCount; ++i)
    if (gSignals[i] == signal) b = char(i);
  if (gPipe[1] >= 0) (void)!write(gPipe[1], &b, 1);
  gPending = 1;
  errno = saved;
}

void restore(int upTo) {
  for (int i = 0; i < upTo; ++i) sigaction(gSignals[i], &gPrevious[i], nullptr);
}
}  // namespace

void OperatorSignal::alsoOn(int signal) { alsoOn(signal, kKeyF1); }

void OperatorSignal::alsoOn(int signal, KeyEvent key) {
  if (gUsers != 0) return;
  for (int i = 0; i < gSignalCount; ++i)
    if (gSignals[i] == signal) {
      gKeys[i] = key;
      return;
    }
  if (gSignalCount == kMaxSignals) return;
  gKeys[gSignalCount] = key;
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
  std::deque<KeyEvent> keys;
  takeKeys(keys);
  return int(keys.size());
}

void OperatorSignal::takeKeys(std::deque<KeyEvent>& out) {
  if (!installed_ || !gPending) return;
  // Cleared before the pipe is read: a signal that comes meanwhile sets it again.
  gPending = 0;
  char buf[64];
  for (;;) {
    ssize_t got = read(gPipe[0], buf, sizeof buf);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      int at = uint8_t(buf[i]);
      out.push_back(at < gSignalCount ? gKeys[at] : kKeyF1);
    }
  }
}

void OperatorSignal::collectPollFds(std::vector<pollfd>& fds) const {
  if (installed_) fds.push_back(pollfd{gPipe[0], POLLIN, 0});
}

}  // namespace vpc
