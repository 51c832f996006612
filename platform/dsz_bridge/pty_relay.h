#pragma once
// Runs a host program on a pseudo-terminal whose other side is relayed to a caller's host line,
// whatever the line's kind: a program that puts its terminal into raw mode and speaks a
// protocol on it (a file-transfer sender) then talks to the caller directly. The line's own
// processing applies (telnet escaping on telnet lines). The program's error output goes nowhere.
//
// The relay ends when the program has ended and everything it wrote has left the line, when the
// line hangs up (the program is stopped) or when the deadline passes (the same).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/child_program.h"
#include "platform/dos/dos_error.h"

namespace vpc {

class HostLine;

struct RelayOutcome {
  DosError started = DosError::kNone;  // kFileNotFound: the program could not be started
  uint8_t exitCode = 0;                // as DOS reports it; never 0 after a hang-up or time-out
  bool hungUp = false;
  bool timedOut = false;
};

struct RelayOptions {
  ChildDeadline deadline;
  std::chrono::milliseconds stopGap = kChildStopGap;
};

RelayOutcome relayOnLine(const std::vector<std::string>& argv, const std::string& directory, HostLine& line,
                         const RelayOptions& options = {});

}  // namespace vpc
