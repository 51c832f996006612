#pragma once
// What a program's DOS is attached to: host directories behind the drive letters, host programs
// behind DOS program names, the size of conventional memory, and the owner's hooks.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/child_program.h"
#include "platform/dos/dos_error.h"

namespace vpc {

class CriticalErrorHandler;
class HostFileIo;

struct DosDrive {
  std::string hostDir;  // a host directory, or an ISO 9660 image file or CD-ROM device (read-only)
  bool readOnly = false;  // every write, create, delete or attribute change is access denied
};

enum class ChildEvent { kStarting, kFinished };

// One run of a program the launcher provides itself (the protocol driver bridge): the command
// tail, the program's current directory on the host and how long it may run.
struct ChildRun {
  std::string commandTail;
  std::string directory;
  ChildDeadline deadline;
};
// kFileNotFound when it cannot run at all; otherwise it ran and `exitCode` is its result.
using BuiltinProgram = std::function<DosError(const ChildRun& run, uint8_t& exitCode)>;

struct DosConfig {
  // Upper-case letter to host directory. C: is the working directory unless given here.
  std::map<char, DosDrive> drives;
  // DOS program name ("dsz.com", matched case-blind by base name) to the host argument vector the
  // command tail's words are appended to.
  std::map<std::string, std::vector<std::string>> programs;
  // Programs of the launcher's own, by DOS name; a host program of the same name replaces one.
  std::map<std::string, BuiltinProgram> builtins;
  int memoryKB = 640;
  char defaultDrive = 'C';
  // Called before a child program runs and after it ended (the owner hands over the terminal).
  std::function<void(ChildEvent)> childHook;
  // Who is asked about device errors; none means they fail at once.
  CriticalErrorHandler* criticalErrors = nullptr;
  // The host's data calls (tests put a fault-injecting one here); none means the real ones.
  HostFileIo* fileIo = nullptr;
  // How long a lock that another program holds is waited for before the lock call is refused.
  uint32_t lockWaitMillis = 5000;
};

}  // namespace vpc
