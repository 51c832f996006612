#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/connect_back.h"
#include "platform/host/fd_line.h"
#include "platform/host/open_host_line.h"
#include "platform/host/serial_device_line.h"
#include "platform/host/tcp_listener_line.h"
#include "platform/host/telnet_codec.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"
#include "platform/uart/uart8250.h"

namespace vpc {
namespace {

using Bytes = std::string;  // raw bytes, FFh included

// Pumps the line until `done` holds, waiting in poll(2) on what the line and the test's own
// descriptors are waiting for; false after the deadline.
bool pumpUntil(HostLine& line, const std::function<bool()>& done, std::vector<int> peerFds = {}) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    line.pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::vector<pollfd> fds;
    line.collectPollFds(fds);
    for (int fd : peerFds) fds.push_back(pollfd{fd, POLLIN, 0});
    poll(fds.data(), nfds_t(fds.size()), 10);
  }
}

// Takes what the line has received.
Bytes drain(HostLine& line) {
  Bytes out;
  while (line.receiveReady()) out.push_back(char(line.receiveByte()));
  return out;
}

void send(HostLine& line, const Bytes& b) {
  for (char c : b) {
    ASSERT_TRUE(line.transmitReady());
    line.transmitByte(uint8_t(c));
  }
}

// Reads what the peer side has, without blocking.
void readInto(int fd, Bytes& into) {
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, size_t(n));
  }
}

void writeAll(int fd, const Bytes& b) { ASSERT_EQ(write(fd, b.data(), b.size()), ssize_t(b.size())); }

// Both ends exchange `toLine` and `fromLine` through a peer descriptor.
void exchange(HostLine& line, int peer, const Bytes& toLine, const Bytes& fromLine,
              const Bytes& expectAtLine, const Bytes& expectAtPeer) {
  writeAll(peer, toLine);
  send(line, fromLine);
  Bytes atLine, atPeer;
  EXPECT_TRUE(pumpUntil(
      line,
      [&] {
        atLine += drain(line);
        readInto(peer, atPeer);
        return atLine.size() >= expectAtLine.size() && atPeer.size() >= expectAtPeer.size();
      },
      {peer}));
  EXPECT_EQ(atLine, expectAtLine);
  EXPECT_EQ(atPeer, expectAtPeer);
}

Bytes iac(uint8_t verb, uint8_t option) { return Bytes{char(kTelnetIac), char(verb), char(option)}; }

// --- telnet codec ---------------------------------------------------------------------------

struct CodecCase {
  const char* name;
  bool negotiated;              // our offers were sent first
  std::vector<Bytes> chunks;    // wire bytes, one decode call each
  Bytes data;                   // what the program gets
  Bytes reply;                  // what goes back to the peer
};

TEST(TelnetCodec, DecodesAndAnswers) {
  const Bytes IAC(1, char(kTelnetIac));
  const CodecCase cases[] = {
      {"plain", false, {"abc"}, "abc", ""},
      {"doubled IAC", false, {"a" + IAC + IAC + "b"}, "a\xFF" "b", ""},
      {"IAC split across reads", false, {"a" + IAC, IAC + "b"}, "a\xFF" "b", ""},
      {"command split across reads", false, {IAC, "\xFD", "\x01" "x"}, "x", iac(kTelnetWill, kTelnetEcho)},
      {"DO echo granted once", false, {iac(kTelnetDo, kTelnetEcho) + iac(kTelnetDo, kTelnetEcho)}, "",
       iac(kTelnetWill, kTelnetEcho)},
      {"unsupported DO refused", false, {iac(kTelnetDo, 24)}, "", iac(kTelnetWont, 24)},
      {"unsupported WILL refused", false, {iac(kTelnetWill, 39)}, "", iac(kTelnetDont, 39)},
      {"window size accepted", false, {iac(kTelnetWill, kTelnetWindowSize)}, "", iac(kTelnetDo, kTelnetWindowSize)},
      {"terminal type accepted and asked for", false, {iac(kTelnetWill, kTelnetTerminalType)}, "",
       iac(kTelnetDo, kTelnetTerminalType) + IAC + "\xFA\x18\x01" + IAC + "\xF0"},
      {"peer may not echo", false, {iac(kTelnetWill, kTelnetEcho)}, "", iac(kTelnetDont, kTelnetEcho)},
      {"WILL binary accepted once", false, {iac(kTelnetWill, kTelnetBinary), iac(kTelnetWill, kTelnetBinary)},
       "", iac(kTelnetDo, kTelnetBinary)},
      {"answers to our offers get no reply", true,
       {iac(kTelnetDo, kTelnetEcho) + iac(kTelnetDo, kTelnetSuppressGoAhead) + iac(kTelnetWill, kTelnetBinary)},
       "", ""},
      {"refusal of our offer gets no reply", true, {iac(kTelnetDont, kTelnetEcho) + iac(kTelnetWont, kTelnetBinary)},
       "", ""},
      {"DONT after DO is acknowledged once", true,
       {iac(kTelnetDo, kTelnetEcho), iac(kTelnetDont, kTelnetEcho) + iac(kTelnetDont, kTelnetEcho)}, "",
       iac(kTelnetWont, kTelnetEcho)},
      {"WONT for an option that is off", false, {iac(kTelnetWont, kTelnetBinary) + iac(kTelnetDont, 24)}, "", ""},
      {"subnegotiation stripped", false, {"a" + IAC + "\xFA\x18\x00xterm" + IAC + IAC + IAC + "\xF0" "b"}, "ab", ""},
      {"subnegotiation split", false, {"a" + IAC + "\xFA\x18", "vt", IAC, "\xF0" "b"}, "ab", ""},
      {"broken subnegotiation ends at a command", false, {IAC + "\xFA\x18zz" + iac(kTelnetWill, 39) + "z"}, "z",
       iac(kTelnetDont, 39)},
      {"CR NUL", false, {"a\r", Bytes("\0b", 2), "\r\n"}, "a\rb\r\n", ""},
      {"NOP and GA ignored", false, {IAC + "\xF1x" + IAC + "\xF9y"}, "xy", ""},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec;
    std::vector<uint8_t> wire;
    if (c.negotiated) codec.startNegotiation(wire);
    Bytes data;
    std::vector<uint8_t> reply;
    for (const Bytes& chunk : c.chunks) {
      std::vector<uint8_t> out(chunk.size());
      size_t n = codec.decode(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), out.data(), reply);
      data.append(reinterpret_cast<const char*>(out.data()), n);
    }
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), c.reply);
  }
}

TEST(TelnetCodec, OffersAndEscapes) {
  TelnetCodec codec;
  std::vector<uint8_t> wire;
  codec.startNegotiation(wire);
  EXPECT_EQ(Bytes(wire.begin(), wire.end()),
            iac(kTelnetWill, kTelnetEcho) + iac(kTelnetWill, kTelnetSuppressGoAhead) + iac(kTelnetWill, kTelnetBinary) +
                iac(kTelnetDo, kTelnetBinary) + iac(kTelnetDo, kTelnetSuppressGoAhead) +
                iac(kTelnetDo, kTelnetWindowSize) + iac(kTelnetDo, kTelnetTerminalType));
  std::vector<uint8_t> reply;
  uint8_t sink[3];
  Bytes answer = iac(kTelnetDo, kTelnetEcho);
  codec.decode(reinterpret_cast<const uint8_t*>(answer.data()), 3, sink, reply);
  EXPECT_TRUE(codec.localEnabled(kTelnetEcho));
  EXPECT_FALSE(codec.remoteEnabled(kTelnetBinary));

  std::vector<uint8_t> out;
  const uint8_t data[] = {0x41, 0xFF, 0x00, 0xFF, 0xFF};
  codec.encode(data, sizeof data, out);
  EXPECT_EQ(Bytes(out.begin(), out.end()), Bytes("\x41\xFF\xFF\x00\xFF\xFF\xFF\xFF", 8));
}

// The caller's client tells its window size and terminal type; each change counts once, and only
// printable characters of a type reach the operator.
TEST(TelnetCodec, LearnsTheCallersWindowAndTerminal) {
  const Bytes IAC(1, char(kTelnetIac));
  TelnetCodec codec;
  std::vector<uint8_t> wire, reply;
  codec.startNegotiation(wire);
  EXPECT_EQ(codec.clientText(), "");
  auto feed = [&](const Bytes& b) {
    std::vector<uint8_t> out(b.size());
    size_t n = codec.decode(reinterpret_cast<const uint8_t*>(b.data()), b.size(), out.data(), reply);
    return Bytes(out.begin(), out.begin() + long(n));
  };
  EXPECT_EQ(feed(iac(kTelnetWill, kTelnetWindowSize) + IAC + "\xFA\x1F" + Bytes("\x00\x84\x00\x2B", 4) + IAC + "\xF0" +
                 "k" + iac(kTelnetWill, kTelnetTerminalType)),
            "k");
  EXPECT_EQ(codec.windowColumns(), 132);
  EXPECT_EQ(codec.windowRows(), 43);
  EXPECT_EQ(Bytes(reply.begin(), reply.end()), IAC + "\xFA\x18\x01" + IAC + "\xF0") << "asked for the type";
  EXPECT_EQ(feed(IAC + "\xFA\x18" + Bytes("\x00XTERM\x1B[", 8) + IAC + "\xF0"), "");
  EXPECT_EQ(codec.clientText(), "terminal XTERM?[, window 132x43");
  uint32_t changes = codec.clientChanges();
  feed(IAC + "\xFA\x1F" + Bytes("\x00\x84\x00\x2B", 4) + IAC + "\xF0");
  EXPECT_EQ(codec.clientChanges(), changes) << "the same size again is no news";
  feed(IAC + "\xFA\x1F" + Bytes("\x00\x50\x00\x19", 4) + IAC + "\xF0");
  EXPECT_EQ(codec.clientText(), "terminal XTERM?[, window 80x25");
}

// --- pseudo-terminal lines ------------------------------------------------------------------

struct Pty : ::testing::Test {
  int master = -1, slave = -1;
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void closeMaster() {
    close(master);
    master = -1;
  }
};

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST_F(Pty, FdLineExchangesRawBytesAndPutsTheTerminalBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  int flagsBefore = fcntl(slave, F_GETFL);
  {
    FdLine line(slave, slave);
    termios raw{};
    tcgetattr(slave, &raw);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_EQ(line.modemLines(), (ModemLines{true, true, true, false}));
    // Control characters, CR and FFh pass untouched both ways: no echo, no CR/LF mapping.
    exchange(line, master, Bytes("\x03\r\n\xFF" "a", 5), Bytes("\r\n\x1B[2J\xFF", 8), Bytes("\x03\r\n\xFF" "a", 5),
             Bytes("\r\n\x1B[2J\xFF", 8));
  }
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(sameTermios(before, after));
  EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);
}

TEST_F(Pty, FdLineDropsCarrierWhenTheOtherSideCloses) {
  FdLine line(slave, slave);
  writeAll(master, "last");
  ASSERT_TRUE(pumpUntil(line, [&] { return line.receiveReady(); }));
  closeMaster();
  EXPECT_TRUE(pumpUntil(line, [&] { return !line.modemLines().dcd; }));
  EXPECT_EQ(line.modemLines(), ModemLines{});
  // What arrived before the hang-up is still there; sending goes nowhere and never blocks.
  EXPECT_EQ(drain(line), "last");
  EXPECT_TRUE(line.transmitReady());
  line.transmitByte('x');
  line.pump();
  EXPECT_FALSE(line.modemLines().dcd);
}

// A terminal left raw by a program that exits or is killed would leave the caller's shell unusable.
TEST_F(Pty, TerminalModesAreRestoredOnExitAndFatalSignal) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  int flagsBefore = fcntl(slave, F_GETFL);
  for (int how : {0, SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(how);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      new FdLine(slave, slave);  // never destroyed: only exit() or the signal can put things back
      if (how == 0) std::exit(7);
      raise(how);
      _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (how == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how);
    }
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_TRUE(sameTermios(before, after));
    EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);
  }
}

TEST_F(Pty, HangupSignalDropsCarrier) {
  FdLine line(slave, slave);
  ASSERT_TRUE(line.modemLines().dcd);
  raise(SIGHUP);
  EXPECT_FALSE(line.modemLines().dcd);
  line.pump();
  EXPECT_TRUE(line.hungUp());
  // A line opened afterwards starts with carrier.
  FdLine next(slave, slave);
  EXPECT_TRUE(next.modemLines().dcd);
}

TEST_F(Pty, SerialDeviceLineProgramsTheDeviceAndPutsItBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  {
    std::string error;
    auto line = SerialDeviceLine::open(ttyname(slave), error);
    ASSERT_TRUE(line) << error;
    // No modem status on a pseudo-terminal: carrier is the device being there.
    EXPECT_EQ(line->modemLines(), (ModemLines{true, true, true, false}));
    line->setControlLines(true, true);
    // A pseudo-terminal keeps the speed and stop bits (it forces 8 bits without parity).
    line->setLineSettings(LineSettings{9600, 12, 8, 'N', 2});
    termios t{};
    tcgetattr(line->fd(), &t);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    exchange(*line, master, "AT\r\xFF", Bytes("OK\r\n\0\xFF", 6), "AT\r\xFF", Bytes("OK\r\n\0\xFF", 6));
  }
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(sameTermios(before, after));

  // Without modem lines the carrier is the device itself, and the operator hears so once.
  std::string error;
  std::string path = ttyname(slave);
  auto line = SerialDeviceLine::open(path, error);
  ASSERT_TRUE(line) << error;
  std::vector<std::string> notes;
  line->setOperatorNote([&](const std::string& n) { notes.push_back(n); });
  for (int i = 0; i < 3; ++i) line->pump();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], path + " has no modem lines: no carrier signal; the call ends when the device closes");
  closeMaster();
  EXPECT_TRUE(pumpUntil(*line, [&] { return !line->modemLines().dcd; }));
  EXPECT_EQ(notes.size(), 1u);
}

TEST(SerialDeviceLine, LineSettingsInTermios) {
  struct Case {
    LineSettings s;
    speed_t speed;
    tcflag_t cflag;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
  };
  const Case cases[] = {
      {{115200, 1, 8, 'N', 1}, B115200, CS8},
      {{9600, 12, 7, 'E', 1}, B9600, CS7 | PARENB},
      {{2400, 48, 7, 'O', 2}, B2400, CS7 | PARENB | PARODD | CSTOPB},
      {{38400, 3, 8, 'M', 1}, B38400, CS8 | PARENB | CMSPAR | PARODD},
      {{38400, 3, 6, 'S', 1}, B38400, CS6 | PARENB | CMSPAR},
      {{0, 0, 5, 'N', 2}, B1200, CS5 | CSTOPB},  // no divisor: the speed stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s.divisor);
    termios t{};
    cfsetospeed(&t, B1200);
    t.c_cflag |= CS8 | PARENB | CREAD;
    applyLineSettings(t, c.s);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflag);
    EXPECT_TRUE(t.c_cflag & CREAD);
  }
}

TEST(SerialDeviceLine, SpeedFromDivisorAndOpenErrors) {
  const std::pair<uint32_t, speed_t> speeds[] = {
      {115200, B115200}, {57600, B57600}, {38400, B38400}, {9600, B9600}, {2400, B2400},
      {115200 / 7, B19200}, {115200 / 1047, B110}, {1, B50},
  };
  for (auto [baud, speed] : speeds) EXPECT_EQ(nearestTermiosSpeed(baud), speed) << baud;

  std::string error;
  EXPECT_FALSE(SerialDeviceLine::open("/nonexistent/ttyS9", error));
  EXPECT_NE(error.find("/nonexistent/ttyS9"), std::string::npos);
  EXPECT_FALSE(SerialDeviceLine::open("/dev/null", error));
  EXPECT_NE(error.find("not a terminal"), std::string::npos);
}

// --- sockets --------------------------------------------------------------------------------

// Neither side loses a byte when the other is slower: the line pushes back instead.
TEST(FdLineSocket, BackpressureBothWaysLosesNothing) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  FdLine line{UniqueFd(sv[0])};
  int peer = sv[1];

  // The peer does not read: the line fills up and says so.
  size_t sent = 0;
  for (int rounds = 0; rounds < 1000 && line.transmitReady(); ++rounds) {
    while (line.transmitReady()) line.transmitByte(uint8_t(sent++ % 251));
    line.pump();
  }
  ASSERT_FALSE(line.transmitReady());
  // The peer floods the line while the program is not reading.
  Bytes flood;
  for (int i = 0; i < 20000; ++i) flood.push_back(char(i % 253));
  size_t written = 0;
  Bytes atPeer, atLine;
  auto step = [&] {
    if (written < flood.size()) {
      ssize_t n = ::send(peer, flood.data() + written, flood.size() - written, MSG_DONTWAIT);
      if (n > 0) written += size_t(n);
    }
    readInto(peer, atPeer);
    // The program takes a few bytes at a time and keeps sending.
    for (int i = 0; i < 1000 && line.receiveReady(); ++i) atLine.push_back(char(line.receiveByte()));
    while (sent < 50000 && line.transmitReady()) line.transmitByte(uint8_t(sent++ % 251));
    return atLine.size() == flood.size() && atPeer.size() == 50000;
  };
  EXPECT_TRUE(pumpUntil(line, step, {peer}));
  EXPECT_EQ(atLine, flood);
  ASSERT_EQ(atPeer.size(), 50000u);
  for (size_t i = 0; i < atPeer.size(); ++i) ASSERT_EQ(uint8_t(atPeer[i]), uint8_t(i % 251)) << i;

  close(peer);
  EXPECT_TRUE(pumpUntil(line, [&] { return !line.modemLines().dcd; }));
}

// A program that fills the line's buffer faster than the pump interval does not wait for the next
// pump: the full buffer goes to the host at once, in order, and there is room again.
TEST(FdLineSocket, FullBufferGoesOutWithoutWaitingForThePump) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line{UniqueFd(sv[0])};
  constexpr size_t kBytes = 20000;  // several buffers' worth, far below the socket's own buffer
  for (size_t i = 0; i < kBytes; ++i) {
    ASSERT_TRUE(line.transmitReady()) << i;
    line.transmitByte(uint8_t(i % 251));
  }
  Bytes atPeer;
  readInto(sv[1], atPeer);
  EXPECT_GT(atPeer.size(), kBytes - LineStream::kTransmitLimit);
  EXPECT_TRUE(pumpUntil(line, [&] {
    readInto(sv[1], atPeer);
    return atPeer.size() == kBytes;
  }, {sv[1]}));
  for (size_t i = 0; i < atPeer.size(); ++i) ASSERT_EQ(uint8_t(atPeer[i]), uint8_t(i % 251)) << i;
  close(sv[1]);
}

// Bytes handed over as a block leave as they would one by one: in order, across the buffer's
// wrap, FFh doubled on a telnet line; the taken count never passes what the line had room for.
TEST(FdLineSocket, BlocksGoOutAsSingleBytesWould) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "plain");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    FdLine line(UniqueFd(sv[0]), FdLineOptions{telnet, false});
    Bytes block, expected;
    for (size_t i = 0; i < 30000; ++i) {
      char c = i % 7 == 0 ? '\xFF' : char(i % 251);
      block.push_back(c);
      expected += telnet && c == '\xFF' ? Bytes(2, c) : Bytes(1, c);
    }
    size_t taken = 0;
    Bytes atPeer;
    EXPECT_TRUE(pumpUntil(line, [&] {
      // Odd-sized pieces, so that the buffer wraps at every place.
      size_t piece = std::min<size_t>(block.size() - taken, 3001);
      taken += line.transmitBytes(reinterpret_cast<const uint8_t*>(block.data()) + taken, piece);
      readInto(sv[1], atPeer);
      return taken == block.size() && atPeer.size() == expected.size();
    }, {sv[1]}));
    EXPECT_TRUE(atPeer == expected);
    close(sv[1]);
  }
}

// An inherited telnet socket: the board has negotiated already, the line only handles IAC.
TEST(FdLineSocket, InheritedTelnetSocket) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line(UniqueFd(sv[0]), FdLineOptions{true, false});
  exchange(line, sv[1], "x\xFF\xFFy\r" + Bytes(1, '\0'), "\xFFz", "x\xFFy\r", "\xFF\xFFz");
  close(sv[1]);
  EXPECT_TRUE(pumpUntil(line, [&] { return !line.modemLines().dcd; }));
}

int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

const Bytes kOffers = iac(kTelnetWill, kTelnetEcho) + iac(kTelnetWill, kTelnetSuppressGoAhead) +
                      iac(kTelnetWill, kTelnetBinary) + iac(kTelnetDo, kTelnetBinary) +
                      iac(kTelnetDo, kTelnetSuppressGoAhead) + iac(kTelnetDo, kTelnetWindowSize) +
                      iac(kTelnetDo, kTelnetTerminalType);

TEST(TcpListenerLine, OneTelnetCallerWithCarrier) {
  std::string error;
  auto line = TcpListenerLine::listen(0, error);
  ASSERT_TRUE(line) << error;
  ASSERT_NE(line->port(), 0);
  EXPECT_EQ(line->modemLines(), (ModemLines{false, true, true, false}));
  // Before a caller, sending is possible and goes nowhere.
  EXPECT_TRUE(line->transmitReady());
  line->transmitByte('?');

  int caller = connectTo(line->port());
  ASSERT_GE(caller, 0);
  ASSERT_TRUE(pumpUntil(*line, [&] { return line->modemLines().dcd; }));
  // The caller hears our offers first, answers them, then types; FFh is doubled both ways.
  exchange(*line, caller,
           iac(kTelnetDo, kTelnetEcho) + iac(kTelnetWill, kTelnetBinary) + "hi\xFF\xFF" + iac(kTelnetDo, 24) + "!",
           "\x01\xFF\x02", "hi\xFF!", kOffers + "\x01\xFF\xFF\x02" + iac(kTelnetWont, 24));

  // Only one caller per session.
  int second = connectTo(line->port());
  EXPECT_LT(second, 0);
  if (second >= 0) close(second);

  close(caller);
  EXPECT_TRUE(pumpUntil(*line, [&] { return !line->modemLines().dcd; }));
  EXPECT_TRUE(line->modemLines().dsr);
}

TEST(ConnectBack, ReachesAListeningBoardAndReportsFailure) {
  std::string error;
  auto board = TcpListenerLine::listen(0, error);
  ASSERT_TRUE(board) << error;
  UniqueFd fd = connectBack("localhost", board->port(), error);
  ASSERT_TRUE(fd) << error;
  int door = fd.get();
  FdLine line(std::move(fd), FdLineOptions{true, false});
  ASSERT_TRUE(pumpUntil(*board, [&] { return board->modemLines().dcd; }));
  // The two ends negotiate to rest on their own, and data passes both ways around it.
  send(line, "door\xFF");
  send(*board, "board");
  Bytes atDoor, atBoard;
  auto both = [&] {
    line.pump();
    atDoor += drain(line);
    atBoard += drain(*board);
    return atDoor == "board" && atBoard == "door\xFF";
  };
  EXPECT_TRUE(pumpUntil(*board, both, {door}));
  EXPECT_EQ(atDoor, "board");
  EXPECT_EQ(atBoard, "door\xFF");

  // A port nobody listens on: the board above has taken its one caller and closed its port.
  UniqueFd refused = connectBack("127.0.0.1", board->port(), error);
  EXPECT_FALSE(refused);
  EXPECT_NE(error.find("127.0.0.1:"), std::string::npos);
  EXPECT_FALSE(connectBack("127.0.0.1", 0, error));
}

// A caller on a real TCP connection, through the UART's receive interrupt, as a serial driver
// sees it: bytes in by IRQ 4, bytes out by THR, carrier in MSR.
TEST(UartOnHostLine, TelnetCallerThroughTheReceiveInterrupt) {
  constexpr uint16_t kBase = kComPorts[0].base;
  constexpr int kIrq = kComPorts[0].irq;
  HostClock clock;
  Machine machine(clock);
  PicPair pic(machine);
  std::string error;
  auto line = TcpListenerLine::listen(0, error);
  ASSERT_TRUE(line) << error;
  Uart8250 uart(machine, pic, kBase, kIrq);
  uart.attachLine(line.get());

  Bytes received;
  FarPtr handler = machine.registerHandler("com1 irq", [&](Regs&) {
    while ((machine.in8(kBase + kUartIir) & kIirIdMask) == kIirReceivedData)
      received.push_back(char(machine.in8(kBase + kUartRbr)));
    machine.out8(kMasterCommand, kOcw2NonSpecificEoi);
  });
  machine.setVector(uint8_t(0x08 + kIrq), handler);
  machine.out8(kBase + kUartLcr, kLcrDlab);
  machine.out8(kBase + kUartDll, 1);
  machine.out8(kBase + kUartDlm, 0);
  machine.out8(kBase + kUartLcr, kLcrWls0 | kLcrWls1);
  machine.out8(kBase + kUartIer, kIerErbfi);
  machine.out8(kBase + kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  machine.out8(kMasterData, uint8_t(machine.in8(kMasterData) & ~(1 << kIrq)));

  // The program's wait loop: delivery points until `done`, the machine idling in poll(2) between.
  auto runUntil = [&](const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      machine.deliveryPoint();
    }
    return true;
  };
  uint8_t msr = 0;  // as last read: reading MSR clears its delta bits
  auto carrier = [&] {
    msr = machine.in8(kBase + kUartMsr);
    return (msr & kMsrDcd) != 0;
  };

  EXPECT_FALSE(carrier());
  int caller = connectTo(line->port());
  ASSERT_GE(caller, 0);
  ASSERT_TRUE(runUntil(carrier));

  writeAll(caller, "hello\xFF\xFF\r" + Bytes(1, '\0'));
  EXPECT_TRUE(runUntil([&] { return received.size() >= 7; }));
  EXPECT_EQ(received, "hello\xFF\r");

  const Bytes reply = "ok\xFF\r\n";
  for (char c : reply) {
    ASSERT_TRUE(runUntil([&] { return (machine.in8(kBase + kUartLsr) & kLsrThre) != 0; }));
    machine.out8(kBase + kUartThr, uint8_t(c));
  }
  const Bytes expected = kOffers + "ok\xFF\xFF\r\n";
  Bytes atCaller;
  EXPECT_TRUE(runUntil([&] {
    readInto(caller, atCaller);
    return atCaller.size() >= expected.size();
  }));
  EXPECT_EQ(atCaller, expected);

  close(caller);
  EXPECT_TRUE(runUntil([&] { return !carrier(); }));
  EXPECT_TRUE(msr & kMsrDdcd);
  uart.attachLine(nullptr);
}

// A program that has stopped to wait for its caller does not wait for the pump interval either:
// after a short spin its last byte is on the host, and the caller's answer is in the receiver as
// soon as it has come. A few thousand delivery points take far less than that interval.
TEST(UartOnHostLine, ASpinningProgramsBytesLeaveAndTheAnswerArrivesAtOnce) {
  constexpr uint16_t kBase = kComPorts[0].base;
  constexpr int kIrq = kComPorts[0].irq;
  constexpr int kSpin = 2000;
  HostClock clock;
  Machine machine(clock);
  PicPair pic(machine);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line{UniqueFd(sv[0])};
  Uart8250 uart(machine, pic, kBase, kIrq);
  uart.attachLine(&line);
  machine.out8(kBase + kUartLcr, kLcrDlab);
  machine.out8(kBase + kUartDll, 1);
  machine.out8(kBase + kUartLcr, kLcrWls0 | kLcrWls1);
  machine.out8(kBase + kUartMcr, kMcrDtr | kMcrRts);

  machine.out8(kBase + kUartThr, 'a');
  for (int i = 0; i < kSpin; ++i) machine.deliveryPoint();
  Bytes atCaller;
  readInto(sv[1], atCaller);
  EXPECT_EQ(atCaller, "a");

  writeAll(sv[1], "b");
  bool ready = false;
  for (int i = 0; i < kSpin && !ready; ++i) ready = (machine.in8(kBase + kUartLsr) & kLsrDr) != 0;
  ASSERT_TRUE(ready);
  EXPECT_EQ(machine.in8(kBase + kUartRbr), 'b');
  uart.attachLine(nullptr);
  close(sv[1]);
}

TEST(OpenHostLine, FromLineSpecifications) {
  std::string error;
  EXPECT_EQ(openHostLine(LineSpec{}, error), nullptr);
  EXPECT_EQ(error, "");
  LineSpec listen;
  listen.kind = LineSpec::Kind::Listen;
  EXPECT_NE(openHostLine(listen, error), nullptr) << error;
  LineSpec fd;
  fd.kind = LineSpec::Kind::Fd;
  fd.fd = 977;
  EXPECT_EQ(openHostLine(fd, error), nullptr);
  EXPECT_NE(error.find("977"), std::string::npos);
  LineSpec serial;
  serial.kind = LineSpec::Kind::Serial;
  serial.device = "/nonexistent/tty";
  EXPECT_EQ(openHostLine(serial, error), nullptr);
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace vpc
