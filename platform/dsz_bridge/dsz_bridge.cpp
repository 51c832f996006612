/*
 * Runs one file transfer for a DOS program: it parses the command tail, finds the host files,
 * picks the line and relays the sender's output over it. report_ carries the state between these
 * steps: while it is empty the next step may run, and the first text put there stops the rest. run
 * wraps send so that the hook hears of every outcome.
 */
#include "platform/dsz_bridge/dsz_bridge.h"

#include "platform/dos/dos.h"
#include "platform/dsz_bridge/dsz_files.h"
#include "platform/dsz_bridge/pty_relay.h"
#include "platform/dsz_bridge/session_copies.h"

namespace vpc {

std::vector<std::string> senderArgv(DszProtocol protocol, const std::vector<std::string>& hostFiles) {
  const char* mode = protocol == DszProtocol::kYmodem   ? "--ymodem"
                     : protocol == DszProtocol::kXmodem ? "--xmodem"
                                                        : "--zmodem";
  // The "--" ends the options, so a host file whose name starts with a dash is still taken as a
  // file.
  std::vector<std::string> argv{"sz", mode, "--binary", "--quiet", "--"};
  argv.insert(argv.end(), hostFiles.begin(), hostFiles.end());
  return argv;
}

DszBridge::DszBridge(const Dos& dos, std::function<HostLine*(int port)> lineOf)
    : dos_(dos), lineOf_(std::move(lineOf)) {
  removeLeftOverCopies();
}

DosError DszBridge::run(const ChildRun& run, uint8_t& exitCode) {
  DosError e = send(run, exitCode);
  if (reportHook_) reportHook_(report_);
  return e;
}

DosError DszBridge::send(const ChildRun& run, uint8_t& exitCode) {
  DszCommand command;
  std::vector<std::string> files;
  // Declared outside the steps below because files may name copies it owns, which the sender needs
  // until relayOnLine returns.
  SessionCopies copies(dos_);  // gone when the transfer ends
  report_ = parseDszTail(run.commandTail, command);
  if (report_.empty()) report_ = hostFilesFor(dos_, command.items, files, &copies);
  HostLine* line = report_.empty() ? lineOf_(command.port) : nullptr;
  if (report_.empty() && !line) report_ = "no line on COM" + std::to_string(command.port);
  if (!report_.empty()) {
    // The call itself succeeds and the failure travels in the exit code, so the program sees a
    // driver that ran and returned 2.
    exitCode = kDszBadCommand;
    return DosError::kNone;
  }
  if (command.protocol == DszProtocol::kXmodem && files.size() != 1) {
    report_ = "XMODEM sends one file";
    exitCode = kDszBadCommand;
    return DosError::kNone;
  }

  std::vector<std::string> argv = senderArgv(command.protocol, files);
  // Replaces the default "sz" with the configured program before anything is started.
  argv[0] = sender_;
  RelayOutcome outcome = relayOnLine(argv, run.directory, *line, RelayOptions{run.deadline});
  // The sender never ran, so exitCode is left untouched and the DOS error is returned instead.
  if (outcome.started != DosError::kNone) {
    report_ = "cannot start " + sender_;
    return outcome.started;
  }
  exitCode = outcome.exitCode;
  // The order matters: a hang-up or a passed deadline is named ahead of the exit status, which
  // alone would not tell why the sender stopped.
  report_ = outcome.hungUp     ? "the caller hung up"
            : outcome.timedOut ? "the time limit passed"
            : outcome.undelivered ? "the line did not pass on the sender's last output"
            : exitCode == 0    ? "sent"
                               : "the sender failed with " + std::to_string(exitCode);
  return DosError::kNone;
}

}  // namespace vpc
