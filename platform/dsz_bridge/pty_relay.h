#pragma once
// Runs a host program on a pseudo-terminal whose other side is relayed to a caller's host line,
// whatever the line's kind: a program that puts its terminal into raw mode and speaks a
// protocol on it (a file-transfer sender) then talks to the caller directly. The line's own
// processing applies (telnet escaping on telnet lines). The program's error output goes nowhere.
//
// The line is given no more of the program's output than it sends in about a second (a few KB
// at least), so a sender's flow control and time-outs follow the caller's real pace.
//
// The relay ends when the program has ended and everything it wrote has left the line, when the
// line hangs up (the program is stopped), when the deadline passes (the same) or when the line
// has not passed on the program's last output within the drain limit after it ended. The program's exit code 0
// stands only in the first case.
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
  uint8_t exitCode = 0;                // as DOS reports it; 0 only when all output left the line
  bool hungUp = false;
  bool timedOut = false;
  bool undelivered = false;  // the program ended, but its last output never left the line
};

struct RelayOptions {
  ChildDeadline deadline;
  std::chrono::milliseconds stopGap = kChildStopGap;
  // How long the program's last output may take to leave the line after it ended.
  std::chrono::milliseconds drainLimit{10000};
};

RelayOutcome relayOnLine(const std::vector<std::string>& argv, const std::string& directory, HostLine& line,
                         const RelayOptions& options = {});

}  // namespace vpc
