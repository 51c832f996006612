#pragma once
// Running a host program for DOS exec: an argument vector, never a shell, in a given directory,
// waited for. Its exit status becomes the DOS return code (a signal gives 128 + the signal).
// The program starts with every signal at its default and none blocked, with descriptors 0, 1
// and 2 only, and with the door's PATH, HOME, USER, LOGNAME, LANG, LC_ALL, LC_CTYPE,
// LC_MESSAGES, TZ and TMPDIR as its whole environment.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"

namespace vpc {

// How long a child may run (host time); none: as long as it takes.
using ChildDeadline = std::optional<std::chrono::steady_clock::time_point>;

// A child that has to go is asked three times, this far apart: SIGHUP, SIGTERM, SIGKILL.
constexpr std::chrono::milliseconds kChildStopGap{2000};

// kFileNotFound when the program cannot be started (missing, not executable, the directory is
// gone); then no return code is produced. Past the deadline the child is stopped and its status
// (128 + the signal that ended it) is the exit code.
DosError runHostProgram(const std::vector<std::string>& argv, const std::string& directory, uint8_t& exitCode,
                        ChildDeadline deadline = std::nullopt);

// The child's standard descriptors: -1 leaves the door's own.
struct ChildStdio {
  int in = -1, out = -1, err = -1;
  bool newSession = false;  // its own session, so the door's terminal signals never reach it
};

// Starts a child without waiting for it. kFileNotFound as for runHostProgram.
DosError startHostProgram(const std::vector<std::string>& argv, const std::string& directory, const ChildStdio& stdio,
                          pid_t& pid);

// The child's wait status once it has ended; nothing while it runs.
std::optional<int> pollHostProgram(pid_t pid);
// Waits until the child ends or the deadline passes.
std::optional<int> waitHostProgram(pid_t pid, ChildDeadline deadline);
// Ends a running child (SIGHUP, SIGTERM, SIGKILL `gap` apart) and collects it.
int stopHostProgram(pid_t pid, std::chrono::milliseconds gap = kChildStopGap);

// A wait status as a DOS exit code: the exit status, or 128 + the signal.
uint8_t exitCodeOf(int waitStatus);

// The words of a DOS command tail (blank-separated; tabs count as blanks).
std::vector<std::string> splitCommandTail(const std::string& tail);

// A descriptor that becomes readable when the child ends (-1 where the kernel has none): a wait
// can then poll it beside other descriptors.
int pidFdOpen(pid_t pid);

}  // namespace vpc
