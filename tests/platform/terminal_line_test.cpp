// The caller's terminal layer between the UART and the line: the clear after a form feed, code
// page 437 as UTF-8 both ways, what a telnet client's terminal type chooses, and the protocol
// driver's bytes passing beside it untouched.
#include "platform/host/terminal_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "platform/config/virtual_pc.h"
#include "platform/dos/child_program.h"
#include "platform/dsz_bridge/dsz_bridge.h"
#include "platform/host/fd_line.h"
#include "platform/host/loopback_modem.h"
#include "platform/host/telnet_codec.h"
#include "platform/host/terminal_types.h"
#include "tests/temp_files.h"

namespace vpc {
namespace {

using Bytes = std::string;
using Clear = TerminalOptions::Clear;
using Charset = TerminalOptions::Charset;

// The form feed itself stays in front and the ANSI erase and home follow it, eight bytes in all,
// so a clear adds seven bytes to the wire.
constexpr const char* kClear = "\x0c\x1b[2J\x1b[H";

// What the program hands its UART, as the UART hands it on: a byte at a time, when there is room.
void sendThrough(HostLine& line, const Bytes& bytes) {
  // ASSERT_TRUE leaves only this helper when a byte is refused; the calling test runs on and then
  // fails on its comparison.
  for (char c : bytes) ASSERT_TRUE(line.offerByte(uint8_t(c)));
}

// Reads until the line has nothing ready. Every byte read counts, so a line that drops a character
// must not report ready for it.
Bytes received(HostLine& line) {
  Bytes out;
  while (line.receiveReady()) out.push_back(char(line.receiveByte()));
  return out;
}

// The strings holding NULs are built with explicit lengths, since a plain literal would end at the
// first NUL. The first nine bytes of door are what precedes the box, hence substr(0, 9) and
// substr(1, 8), the latter leaving out the form feed that kClear already brings.
TEST(TerminalLine, TheProgramsBytesOnTheWire) {
  // Control bytes, ASCII, a box of code page 437 and the NUL after a line end.
  const Bytes door = Bytes("\x0cMenu\r\n\x07\x01\x1b", 9) + "\xC9\xCD\xBB" + Bytes("\r\0\n\0", 4) + "\xFF";
  // In UTF-8 each box byte becomes three bytes and FFh becomes the no-break space, C2 A0. A
  // loopback modem names no terminal type, so in the last case everything goes out as it came.
  const struct {
    const char* what;
    TerminalOptions options;
    Bytes wire;
  } cases[] = {
      {"as they are", {Clear::kFormFeed, Charset::kCp437}, door},
      {"ANSI", {Clear::kAnsi, Charset::kCp437}, Bytes(kClear) + door.substr(1)},
      {"UTF-8", {Clear::kFormFeed, Charset::kUtf8},
       door.substr(0, 9) + "╔═╗" + Bytes("\r\0\n\0", 4) + "\xC2\xA0"},
      {"ANSI and UTF-8", {Clear::kAnsi, Charset::kUtf8},
       Bytes(kClear) + door.substr(1, 8) + "╔═╗" + Bytes("\r\0\n\0", 4) + "\xC2\xA0"},
      {"by a terminal type nobody named", {Clear::kByTerminalType, Charset::kByTerminalType}, door},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackModem modem;
    TerminalLine line(modem, c.options);
    sendThrough(line, door);
    EXPECT_EQ(modem.takeSent(), c.wire);
    EXPECT_TRUE(line.outputDrained());
  }
}

TEST(TerminalLine, TheCallersUtf8ArrivesAsCodePage437) {
  // Dropped input must leave its neighbours alone: after the cut-short C3 the x still arrives. The
  // overlong forms would decode to A (41h) and É (C9h), both of which the code page has, so a
  // lenient decoder would show up as extra bytes before the q.
  const struct {
    const char* what;
    Bytes typed, arrives;
  } cases[] = {
      {"ASCII and control keys", "ab\r\x1b\x08\x7f", "ab\r\x1b\x08\x7f"},
      {"accented letters and a box", "é╔ñ", "\x82\xC9\xA4"},
      {"no-break space", "\xC2\xA0", "\xFF"},
      {"a character the code page lacks", "a€b", "ab"},
      {"a glyph of a control code stays out", "☺⌂x", "x"},
      {"an emoji", "\xF0\x9F\x98\x80!", "!"},
      {"a sequence cut short", "\xC3" "x\xE2\x95" "y", "xy"},
      {"a stray continuation", "\xA9z", "z"},
      {"an overlong form", "\xC1\x81\xE0\x83\x89q", "q"},
      {"bytes no UTF-8 has", "\xFE\xFFw", "w"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackModem modem;
    TerminalLine line(modem, {Clear::kFormFeed, Charset::kUtf8});
    modem.inject(c.typed);
    EXPECT_EQ(received(line), c.arrives);
  }
  // With code page 437 the caller's bytes are the program's.
  LoopbackModem modem;
  // The clear option concerns output only: a form feed from the caller arrives as one byte, and C3
  // A9 stays two bytes instead of becoming é.
  TerminalLine line(modem, {Clear::kAnsi, Charset::kCp437});
  modem.inject("\xC3\xA9\x0c");
  EXPECT_EQ(received(line), "\xC3\xA9\x0c");
}

// A line that takes `room` bytes and then no more until it is given room again.
struct NarrowLine : LoopbackModem {
  size_t room = 0;
  bool transmitReady() override { return room > 0; }
  void transmitByte(uint8_t b) override {
    // The count is unsigned, so a call with no room would wrap it to a huge value; transmitReady
    // has to be asked first, as offerByte does.
    --room;
    LoopbackModem::transmitByte(b);
  }
  bool offerByte(uint8_t b) override {
    if (!transmitReady()) return false;
    transmitByte(b);
    return true;
  }
};

// The clear needs eight bytes and the line takes three, so at least five must wait inside the
// terminal layer. Until they are gone it refuses the next byte, otherwise the b could land in the
// middle of the escape sequence.
TEST(TerminalLine, AClearTheLineHasNoRoomForWaitsWholeBeforeTheNextByte) {
  NarrowLine narrow;
  TerminalLine line(narrow, {Clear::kAnsi, Charset::kUtf8});
  EXPECT_FALSE(line.offerByte('a')) << "no room: the UART keeps its byte";
  narrow.room = 3;
  EXPECT_TRUE(line.offerByte(0x0c));
  EXPECT_FALSE(line.transmitReady());
  EXPECT_FALSE(line.outputDrained());
  EXPECT_FALSE(line.offerByte('b'));
  narrow.room = 100;
  // No new byte is offered here, so it is pump alone that must move the waiting rest out.
  line.pump();
  EXPECT_TRUE(line.transmitReady());
  EXPECT_TRUE(line.offerByte(0xC4));
  EXPECT_TRUE(line.offerByte('b'));
  EXPECT_EQ(narrow.takeSent(), Bytes(kClear) + "─b");
}

TEST(TerminalTypes, WhatANameSays) {
  // Case does not matter, and a known name may carry a suffix after a hyphen or stand behind
  // "screen.". A mere common beginning is not enough: xtermish and vtx are refused, and so is
  // vt52.
  for (const char* ansi : {"xterm", "XTERM", "xterm-256color", "VT100", "vt102", "vt220", "ansi", "ANSI-BBS",
                           "screen.xterm-256color", "tmux-256color", "linux", "SyncTERM", "rxvt-unicode", "putty"})
    EXPECT_TRUE(terminalTypeIsAnsi(ansi)) << ansi;
  for (const char* plain : {"", "dumb", "vt52", "network", "unknown", "tty33", "vtx", "xtermish"})
    EXPECT_FALSE(terminalTypeIsAnsi(plain)) << plain;
  for (const char* utf8 : {"xterm-utf8", "UTF-8", "ansi-utf-8"}) EXPECT_TRUE(terminalTypeNamesUtf8(utf8)) << utf8;
  for (const char* other : {"xterm", "ansi", "utf"}) EXPECT_FALSE(terminalTypeNamesUtf8(other)) << other;
}

Bytes iac(uint8_t verb, uint8_t option) { return Bytes{char(kTelnetIac), char(verb), char(option)}; }
// The client's subnegotiation, where the 0 after the option is the IS command of the telnet
// terminal type option. The braces build the string from single characters, so that zero stays in
// it.
Bytes terminalTypeIs(const Bytes& name) {
  return Bytes{char(kTelnetIac), char(kTelnetSb), char(kTelnetTerminalType), 0} + name +
         Bytes{char(kTelnetIac), char(kTelnetSe)};
}

// A telnet caller we accepted, on one end of a socket pair; the test is the client on the other.
struct TelnetCaller {
  // The line owns pair[0] through its UniqueFd; pair[1] belongs to this struct, which closes it
  // after the line is gone.
  int pair[2] = {-1, -1};
  std::unique_ptr<FdLine> line;
  TelnetCaller() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    line = std::make_unique<FdLine>(UniqueFd(pair[0]), FdLineOptions{true, true});
  }
  ~TelnetCaller() {
    line.reset();
    close(pair[1]);
  }
  void says(const Bytes& b) { ASSERT_EQ(write(pair[1], b.data(), b.size()), ssize_t(b.size())); }
  // Pumps the line passed in, not the member, so bytes held by a terminal layer on top move too.
  // It returns after three empty reads in a row, about 30 ms of silence; any data starts the count
  // again.
  Bytes heard(HostLine& through) {
    Bytes out;
    char buf[512];
    for (int quiet = 0; quiet < 3;) {
      through.pump();
      ssize_t n = recv(pair[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        out.append(buf, size_t(n));
        quiet = 0;
      } else {
        ++quiet;
        poll(nullptr, 0, 10);
      }
    }
    return out;
  }
};

TEST(TerminalLine, ATelnetCallersTerminalTypeChooses) {
  const struct {
    const char* what;
    Bytes answer;  // to our DO TERMINAL-TYPE
    bool ansi, utf8;
  } cases[] = {
      {"xterm", iac(kTelnetWill, kTelnetTerminalType) + terminalTypeIs("XTERM"), true, false},
      {"an xterm that names UTF-8", iac(kTelnetWill, kTelnetTerminalType) + terminalTypeIs("xterm-utf8"), true, true},
      {"a terminal of its own", iac(kTelnetWill, kTelnetTerminalType) + terminalTypeIs("TTY33"), false, false},
      {"no terminal type", iac(kTelnetWont, kTelnetTerminalType), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetCaller caller;
    // Declared after the caller and so destroyed before it, which matters because it works on the
    // caller's line.
    TerminalLine line(*caller.line, {Clear::kByTerminalType, Charset::kByTerminalType});
    caller.heard(line);  // our offers
    EXPECT_TRUE(line.terminalTypePending());
    caller.says(c.answer);
    // Gives the line the client's answer and swallows anything sent back, so the last comparison
    // sees the program's bytes alone.
    caller.heard(line);
    EXPECT_FALSE(line.terminalTypePending());
    EXPECT_EQ(line.ansiClear(), c.ansi);
    EXPECT_EQ(line.utf8(), c.utf8);
    sendThrough(line, "\x0c\xB3");
    EXPECT_EQ(caller.heard(line), Bytes(c.ansi ? kClear : "\x0c") + (c.utf8 ? "│" : "\xB3"));
  }
  // What the sysop chose stands whatever the client says.
  TelnetCaller caller;
  // The same answer switched on both ANSI and UTF-8 in the table above; with fixed options it must
  // switch on neither.
  TerminalLine line(*caller.line, {Clear::kFormFeed, Charset::kCp437});
  caller.says(iac(kTelnetWill, kTelnetTerminalType) + terminalTypeIs("xterm-utf8"));
  caller.heard(line);
  sendThrough(line, "\x0c\xB3");
  EXPECT_EQ(caller.heard(line), "\x0c\xB3");
}

// Every byte value and runs of FFh, as a file on the disc may hold them.
Bytes everyByte(size_t size) {
  Bytes s;
  while (s.size() < size)
    for (int i = 0; i < 256; ++i) s += i == 0x0c ? Bytes(7, '\x0c') : Bytes(1, char(i));
  return s + Bytes(300, '\xff');
}

TEST(TerminalLine, TheProtocolDriversBytesPassBesideIt) {
  namespace fs = std::filesystem;
  test::TempDir dir{"terminal_transfer"};
  fs::create_directories(dir.root / "cd");
  fs::create_directories(dir.root / "received");
  test::spill(dir.root / "cd" / "all.bin", everyByte(60000));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  VpcConfig config;
  ASSERT_TRUE(parseLauncherOptions({"--com1=fd:" + std::to_string(pair[0]),
                                    "--drive=C:" + dir.root.string(), "--drive=E:" + (dir.root / "cd").string(),
                                    "--screen=headless"},
                                   config)
                  .ok);
  ManualClock clock;
  std::ostringstream diagnostics;
  {
    // The inner block ends the PC before the received file is compared and the sockets are closed.
    VirtualPc pc(config, diagnostics, &clock);
    // Both conversions are on, so a transfer sent through the terminal layer would have its form
    // feeds lengthened and its high bytes turned into UTF-8.
    ASSERT_NE(pc.useTerminal(0, {Clear::kAnsi, Charset::kUtf8}), nullptr);
    pid_t rz = -1;
    // The receiver is a real rz on the other socket end, started first because exec returns only
    // with the transfer's outcome.
    ASSERT_EQ(startHostProgram({"rz", "--binary", "--quiet"}, (dir.root / "received").string(),
                               ChildStdio{pair[1], pair[1], -1, true}, rz),
              DosError::kNone);
    EXPECT_EQ(pc.dos().exec("DSZ.COM", " port 1 speed 38400 handshake both  sz E:\\ALL.BIN"), DosError::kNone);
    EXPECT_EQ(pc.dos().returnCode(), 0) << pc.dszBridge().lastReport();
    // The deadline runs on real time, as rz is a host process that the manual clock does not
    // drive. One that outstays it is stopped, so it cannot outlive the test.
    std::optional<int> status = waitHostProgram(rz, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    if (!status) status = stopHostProgram(rz, std::chrono::milliseconds(100));
    EXPECT_EQ(exitCodeOf(*status), 0);
  }
  EXPECT_EQ(test::slurp(dir.root / "received" / "all.bin"), test::slurp(dir.root / "cd" / "all.bin"));
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace vpc
