// marvoth's host launcher: builds the virtual PC, attaches the caller's line to the COM port that
// door.sys names, and runs the door on it. The door itself reads only its own files.
#include <chrono>
#include <csignal>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "door/door.h"
#include "door/door_flow.h"
#include "platform/config/virtual_pc.h"
#include "platform/config/vpc_config.h"
#include "platform/host/hangup_signal.h"
#include "platform/host/tcp_listener_line.h"
#include "platform/screen/operator_signal.h"
#include "platform/screen/scan_codes.h"
#include "platform/uart/uart_registers.h"

namespace {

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
};

std::string trimmed(std::string s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// door32.sys: line 1 the comm type (0 local, 1 serial, 2 telnet), line 2 the descriptor.
bool lineFromDoor32(const std::string& path, std::string& line, bool& telnet, std::string& error) {
  std::ifstream in(path);
  std::string type, handle;
  if (!in || !std::getline(in, type)) {
    error = "cannot read door32 file '" + path + "'";
    return false;
  }
  std::getline(in, handle);
  type = trimmed(type);
  handle = trimmed(handle);
  if (type == "0") {
    line = "stdio";
    telnet = false;
    return true;
  }
  if ((type == "1" || type == "2") && !handle.empty() && handle.find_first_not_of("0123456789") == std::string::npos) {
    line = "fd:" + handle;
    telnet = type == "2";
    return true;
  }
  error = path + ": expected comm type 0, 1 or 2 and a descriptor number";
  return false;
}

// COM port index of door.sys line 1: "COM2:" is the second port; "COM1:", "COM0:" (local) and
// anything else the first, as the door itself treats them.
int dropFilePortIndex() {
  // DOS names are case-blind: the board may have written DOOR.SYS.
  std::string name = "door.sys";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    std::string n = entry.path().filename().string();
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "door.sys") name = entry.path().filename().string();
  }
  std::ifstream in(name);
  std::string first;
  if (!in || !std::getline(in, first)) return 0;
  first = trimmed(first);
  for (char& c : first) c = char(std::tolower(static_cast<unsigned char>(c)));
  return first == "com2:" ? 1 : 0;
}

bool anyPortAttached(const vpc::VpcConfig& c) {
  for (const vpc::LineSpec& s : c.com)
    if (s.kind != vpc::LineSpec::Kind::None) return true;
  return false;
}

// A listening line has no caller yet: the door starts once one has connected, as a board starts
// a door for a caller who is on. False when the operator ended the wait (F1, SIGTERM) or the
// process was hung up.
bool waitForCaller(vpc::VirtualPc& pc, vpc::TcpListenerLine& listener) {
  std::fprintf(stderr, "marvoth: waiting for a caller on 127.0.0.1:%d\n", listener.port());
  uint64_t hangups = vpc::hangupSignalCount();
  while (!listener.connected()) {
    pc.machine().deliveryPoint();
    if (vpc::hangupSignalCount() != hangups) return false;
    if (pc.screen().keyWaiting() && pc.screen().readKey(false).scan == vpc::kScanF1) return false;
  }
  return true;
}

// What the door sent last is still in the UART and the line's buffer: let it go out, for a while.
void drainLine(vpc::VirtualPc& pc, int index) {
  vpc::HostLine* line = pc.line(index);
  if (!line) return;
  const uint16_t lsr = uint16_t(vpc::kComPorts[size_t(index)].base + 5);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    bool uartEmpty = pc.machine().in8(lsr) & vpc::kLsrTemt;
    if (uartEmpty && line->outputDrained()) return;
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
    return false;
  };
  vpc::VpcConfig config = vpc::configureOrExit(argc, argv, "marvoth", extra, kUsage);

  if (!anyPortAttached(config)) {
    std::string lineText = door.line;
    bool telnet = false;
    std::string error;
    if (!door.door32.empty() && !lineFromDoor32(door.door32, lineText, telnet, error)) {
      std::fprintf(stderr, "marvoth: %s\n", error.c_str());
      return 2;
    }
    vpc::LineSpec wanted;
    error = vpc::parseLineSpec(lineText, wanted);
    if (!error.empty()) {
      std::fprintf(stderr, "marvoth: --line: %s\n", error.c_str());
      return 2;
    }
    if (door.telnet >= 0) telnet = door.telnet == 1;
    if (wanted.kind == vpc::LineSpec::Kind::Fd || wanted.kind == vpc::LineSpec::Kind::Connect)
      wanted.telnet = wanted.telnet || telnet;
    if (door.telnet == 0) wanted.telnet = false;
    config.com[size_t(dropFilePortIndex())] = wanted;
  }

  // SIGHUP drops carrier and SIGTERM is the operator's F1, so the door always ends in order.
  vpc::watchHangupSignal();
  vpc::OperatorSignal::alsoOn(SIGTERM);

  vpc::VirtualPc pc(config, std::cerr);
  if (!pc.ok()) {
    std::fprintf(stderr, "marvoth: %s\n", pc.error().c_str());
    return 2;
  }
  for (int i = 0; i < 4; ++i)
    if (auto* listener = dynamic_cast<vpc::TcpListenerLine*>(pc.line(i)))
      if (!waitForCaller(pc, *listener)) return 0;

  int code = 0;
  {
    mv::Door run(pc.machine(), pc.dos(), pc.screen());
    code = mv::DoorMain(run);
  }
  for (int i = 0; i < 4; ++i) drainLine(pc, i);
  return code;
}
