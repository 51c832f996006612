#pragma once
// "dsz.com" as every launcher provides it: a protocol driver that takes a DSZ-style command tail
// (see DszCommand), finds the files through the DOS drive mappings and sends them with lrzsz's
// sender on a pseudo-terminal relayed to the caller's line on the COM port the tail names. The
// UART and the program's serial driver are left alone meanwhile. The return code is the
// sender's exit status: 0 when the transfer succeeded; a hang-up or a run past the deadline
// stops the sender and fails.
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos_config.h"
#include "platform/dsz_bridge/dsz_command.h"

namespace vpc {

class Dos;
class HostLine;

// The DOS name the bridge answers to.
inline constexpr const char* kDszProgramName = "dsz.com";

// The bridge's own return code when the command cannot be carried out: a bad tail, a path that
// names no file, or no line on the port. Nothing was sent.
constexpr uint8_t kDszBadCommand = 2;

// The sender's argument vector for a protocol and the host files (binary, quiet).
std::vector<std::string> senderArgv(DszProtocol protocol, const std::vector<std::string>& hostFiles);

class DszBridge {
 public:
  // `lineOf(n)` gives the host line behind COM port n (1..4), or null.
  // Copies a killed transfer left behind go now (see SessionCopies).
  DszBridge(const Dos& dos, std::function<HostLine*(int port)> lineOf);

  DosError run(const ChildRun& run, uint8_t& exitCode);

  // Why the last run failed before sending, or how it ended; for the operator.
  const std::string& lastReport() const { return report_; }
  // Told the report of every run (the launcher puts it on the operator's notes).
  void setReportHook(std::function<void(const std::string&)> hook) { reportHook_ = std::move(hook); }

  // The sender to run (tests point it elsewhere).
  void setSender(std::string program) { sender_ = std::move(program); }

 private:
  const Dos& dos_;
  std::function<HostLine*(int)> lineOf_;
  std::string sender_ = "sz";
  std::string report_;
  std::function<void(const std::string&)> reportHook_;

  DosError send(const ChildRun& run, uint8_t& exitCode);
};

}  // namespace vpc
