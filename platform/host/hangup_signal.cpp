/*
 * Sets up process-wide handling of SIGHUP, which is counted, and SIGPIPE, which is ignored. Each
 * setup acts once; later calls return at once.
 */
#include "platform/host/hangup_signal.h"

#include <signal.h>

namespace vpc {

namespace {
volatile sig_atomic_t gHangups = 0;
bool gWatching = false;
bool gPipeIgnored = false;

void onHangup(int) { gHangups = gHangups + 1; }
}  // namespace

void watchHangupSignal() {
  if (gWatching) return;
  gWatching = true;
  struct sigaction old {};
  // A SIGHUP that is already ignored stays ignored, and the count then stays at 0.
  if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = onHangup;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: an idle poll(2) wakes up at once
  sigaction(SIGHUP, &sa, nullptr);
}

uint64_t hangupSignalCount() { return uint64_t(gHangups); }

void ignoreBrokenPipe() {
  if (gPipeIgnored) return;
  gPipeIgnored = true;
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the process.
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace vpc
