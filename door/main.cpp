// marvoth's host launcher: builds the virtual PC, attaches the caller's line to the COM port that
// door.sys names, and runs the door on it. The door itself reads only its own files.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_flow.h"
#include "door/launch/caller_line.h"
#include "door/launch/caller_terminal.h"
#include "platform/config/operator_notes.h"
#include "platform/dsz_bridge/dsz_bridge.h"
#include "platform/config/virtual_pc.h"
#include "platform/config/vpc_config.h"
#include "platform/dos/crlf_presentation.h"
#include "platform/host/hangup_signal.h"
#include "platform/host/tcp_listener_line.h"
#include "platform/screen/operator_signal.h"
#include "platform/screen/scan_codes.h"
#include "platform/uart/uart_registers.h"

namespace {

// Beside marvoth.log: what the launcher told the operator.
constexpr const char* kDiagnosticsFile = "marvoth.diag";

constexpr const char* kUsage =
    "Runs the door for one caller, in the current directory (marvoth.cfg, door.sys, the text\n"
    "screens, userinfo.dat, marvoth.log). The caller's line goes to the COM port door.sys names.\n"
    "  --line=LINE                 the caller's line (stdio): stdio | socket:N | fd:N | connect:HOST:PORT\n"
    "                              | listen:PORT | serial:DEVICE\n"
    "  --door32=FILE               take the line from a door32.sys drop file (comm type 2: the\n"
    "                              socket descriptor on line 2, telnet; 0: local, stdio)\n"
    "  --telnet | --no-telnet      whether a socket or connect line speaks telnet\n"
    "                              (on for door32 telnet sockets, else off)\n";

struct DoorOptions {
  std::string line = "stdio";
  std::string door32;
  int telnet = -1;  // -1: the line's own default
  mv::TerminalSettings terminal;
};

// A telnet client names its terminal type within moments of connecting; one that stays silent
// gets its screens after this long.
constexpr auto kTerminalTypeWait = std::chrono::seconds(2);

// The door's text files, as DOS names them: a board or sysop on Linux may have written them with
// LF-only line ends. userinfo.dat is not among them: the door keeps each of its lines' own ends.
const std::vector<std::string> kDoorTextFiles = {"door.sys", "marvoth.cfg", "logo.txt", "menu.txt", "help.txt",
                                                 "info.txt", "category.txt", "goodbye.txt"};

bool anyPortAttached(const vpc::VpcConfig& c) {
  for (const vpc::LineSpec& s : c.com)
    if (s.kind != vpc::LineSpec::Kind::None) return true;
  return false;
}

// A listening line has no caller yet: the door starts once one has connected, as a board starts
// a door for a caller who is on. False when the operator ended the wait (F1, SIGTERM) or the
// process was hung up.
bool waitForCaller(vpc::VirtualPc& pc, vpc::TcpListenerLine& listener, vpc::OperatorNotes& notes) {
  notes.add("waiting for a caller on 127.0.0.1:" + std::to_string(listener.port()));
  uint64_t hangups = vpc::hangupSignalCount();
  while (!listener.connected()) {
    pc.machine().deliveryPoint();
    pc.machine().waitForEvent();
    if (vpc::hangupSignalCount() != hangups) return false;
    if (pc.screen().keyWaiting() && pc.screen().readKey(false).scan == vpc::kScanF1) return false;
  }
  return true;
}

// The caller's first screen depends on the terminal type its telnet client was asked for: wait
// for the answer (or a refusal), a little while.
void waitForTerminalType(vpc::VirtualPc& pc, vpc::HostLine& line) {
  auto until = std::chrono::steady_clock::now() + kTerminalTypeWait;
  uint64_t hangups = vpc::hangupSignalCount();
  while (line.terminalTypePending() && std::chrono::steady_clock::now() < until &&
         vpc::hangupSignalCount() == hangups && line.modemLines().dcd) {
    pc.machine().deliveryPoint();
    pc.machine().waitForEvent();
  }
}

// What the door sent last is still in the UART and the line's buffer: let it go out, for a while.
void drainLine(vpc::VirtualPc& pc, int index) {
  vpc::HostLine* line = pc.com(index).line();
  if (!line) return;
  const uint16_t lsr = uint16_t(vpc::kComPorts[size_t(index)].base + 5);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    bool uartEmpty = pc.machine().in8(lsr) & vpc::kLsrTemt;
    if (uartEmpty && line->outputDrained()) return;
    pc.machine().waitForEvent();
  }
}

}  // namespace

int main(int argc, char** argv) {
  DoorOptions door;
  vpc::ExtraOption extra = [&door](const std::string& name, const std::string& value, std::string& error) {
    if (name == "line") {
      vpc::LineSpec probe;
      error = vpc::parseLineSpec(value, probe);
      door.line = value;
      return true;
    }
    if (name == "door32") {
      if (value.empty()) error = "needs a file";
      door.door32 = value;
      return true;
    }
    if (name == "telnet" || name == "no-telnet") {
      if (!value.empty()) error = "takes no value";
      door.telnet = name == "telnet";
      return true;
    }
    return mv::takeTerminalOption(name, value, error, door.terminal);
  };
  const std::string usage = std::string(kUsage) + mv::kTerminalUsage;
  vpc::VpcConfig config = vpc::configureOrExit(argc, argv, "marvoth", extra, usage.c_str());

  // Nothing the launcher has to say may reach the caller: standard error only when it is not the
  // caller's line, and always the diagnostics file and the operator's screen.
  vpc::OperatorNotes notes("marvoth");
  notes.useFile(vpc::diagnosticsPath(config, kDiagnosticsFile));

  if (!anyPortAttached(config)) {
    std::string lineText = door.line;
    bool telnet = false;
    std::string error;
    vpc::LineSpec wanted;
    if (door.door32.empty() || mv::lineFromDoor32(door.door32, lineText, telnet, error)) {
      error = vpc::parseLineSpec(lineText, wanted);
      if (!error.empty()) error = "--line: " + error;
    }
    if (!error.empty()) {
      notes.useStandardError(true);
      notes.add(error);
      return 2;
    }
    if (door.telnet >= 0) telnet = door.telnet == 1;
    if (wanted.kind == vpc::LineSpec::Kind::Fd || wanted.kind == vpc::LineSpec::Kind::Connect)
      wanted.telnet = wanted.telnet || telnet;
    if (door.telnet == 0) wanted.telnet = false;
    std::string dropFile;
    config.com[size_t(mv::dropFilePortIndex(config, dropFile))] = wanted;
  }
  notes.useStandardError(!vpc::isCallerLine(2, config));

  // SIGHUP drops carrier and SIGTERM is the operator's F1, so the door always ends in order.
  vpc::watchHangupSignal();
  vpc::OperatorSignal::alsoOn(SIGTERM);

  std::ostringstream startNotes;
  vpc::VirtualPc pc(config, startNotes);
  notes.addLines(startNotes.str());
  if (!pc.ok()) {
    notes.add(pc.error());
    return 2;
  }
  notes.showOn(&pc.screen());
  pc.screen().backend().setProblemReport([&notes](const std::string& text) { notes.add(text); });
  for (int i = 0; i < 4; ++i)
    if (vpc::HostLine* line = pc.line(i)) line->setOperatorNote([&notes](const std::string& text) { notes.add(text); });
  pc.dszBridge().setReportHook([&notes](const std::string& text) { notes.add("dsz.com: " + text); });
  std::vector<std::string> presented;
  vpc::presentWithCrLf(pc.dos(), "C:", kDoorTextFiles, presented);
  for (const std::string& n : presented) notes.add(n);
  for (int i = 0; i < 4; ++i)
    if (auto* listener = dynamic_cast<vpc::TcpListenerLine*>(pc.line(i)))
      if (!waitForCaller(pc, *listener, notes)) return 0;
  // The caller's terminal on the port the door talks on.
  std::string dropFile;
  const int callerPort = mv::dropFilePortIndex(config, dropFile);
  if (vpc::TerminalLine* terminal =
          pc.useTerminal(callerPort, mv::terminalOptionsFor(door.terminal, mv::dropFileSaysGraphics(config)))) {
    waitForTerminalType(pc, *terminal);
    terminal->pump();
    if (terminal->ansiClear() || terminal->utf8()) notes.add("caller's terminal: " + terminal->describe());
  }

  int code = 0;
  {
    mv::Door run(pc.machine(), pc.dos(), pc.screen());
    code = mv::DoorMain(run);
    // What the door said on its status panel (a file it could not read or write) goes to the
    // diagnostics file as well.
    for (const std::string& n : run.session.operatorNotes) notes.add(n);
  }
  for (int i = 0; i < 4; ++i) drainLine(pc, i);
  return code;
}
