#pragma once
// SIGHUP is how a board tells a door that the caller is gone: it drops carrier on every line, the
// way a hung-up modem would, so the program ends its session through its own carrier-loss path
// (and its terminal modes are put back as it exits).
#include <cstdint>

namespace vpc {

// Installs the SIGHUP handler once. A SIGHUP the process ignores (nohup) stays ignored.
void watchHangupSignal();
// How many SIGHUPs have arrived; a line remembers the count it started with.
uint64_t hangupSignalCount();

// Writes to a pipe or terminal whose reader is gone fail with EPIPE instead of killing us.
void ignoreBrokenPipe();

}  // namespace vpc
