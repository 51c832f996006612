// The protocol driver bridge: its command tail, its DOS paths, and real lrzsz transfers on a
// caller's line (the sender behind the bridge, the receiver on the far end of a socket).
#include "platform/dsz_bridge/dsz_bridge.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/config/virtual_pc.h"
#include "platform/dos/child_program.h"
#include "platform/dsz_bridge/dsz_files.h"
#include "tests/temp_files.h"

namespace vpc {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::spill;

// Checks the bridge at three depths: command tails parsed into a DszCommand, DOS names turned into
// host files, and whole transfers between two real programs. The transfer tests share BridgeRig,
// which gives one end of a socket pair to the virtual PC as COM1 and keeps the other for the
// caller. A test writes its files, starts the receiver, then calls transfer(), which comes back
// only when the DOS program has ended, so the receiver has to be running first. The DOS return
// code gives the outcome and lastReport() the reason.
TEST(DszTailTest, ParsesTheDoorsTails) {
  struct Case {
    const char* tail;
    DszCommand want;
  };
  // Keywords and commands match in either case, and the handshake word is stored in lower case
  // (Slow becomes slow) while paths keep theirs. Left-out settings fall back to port 1, speed 0
  // and an empty handshake, as the last row shows. The flag in an item is true for an @ name, a
  // file that lists further names.
  const Case cases[] = {
      {" port 2 speed 38400 handshake both  sz E:\\GAMES\\DOOM.ZIP",
       {2, 38400, "both", DszProtocol::kZmodem, {{false, "E:\\GAMES\\DOOM.ZIP"}}}},
      {" port 1 speed 2400 handshake both  sb @C:\\DOOR\\files.txm",
       {1, 2400, "both", DszProtocol::kYmodem, {{true, "C:\\DOOR\\files.txm"}}}},
      {"PORT 4 Speed 9600 HANDSHAKE Slow SX a.zip", {4, 9600, "slow", DszProtocol::kXmodem, {{false, "a.zip"}}}},
      {"sz a b @c", {1, 0, "", DszProtocol::kZmodem, {{false, "a"}, {false, "b"}, {true, "c"}}}},
  };
  for (const Case& c : cases) {
    DszCommand got;
    EXPECT_EQ(parseDszTail(c.tail, got), "") << c.tail;
    EXPECT_EQ(got, c.want) << c.tail;
  }
  // An error is a non-empty text. Port 4 passes above and port 5 fails here, so the range ends at
  // 4; a tail without a command, a command without a file and a bare @ are errors too.
  for (const char* bad : {"", " port 2 speed 38400 handshake both  ", "port 5 sz a", "port x sz a", "speed -1 sz a",
                          "sz", "sz @", "estimate 0 sz a", "port"}) {
    DszCommand got;
    EXPECT_NE(parseDszTail(bad, got), "") << "'" << bad << "'";
  }
}

TEST(DszTailTest, SenderArgumentsNameTheProtocol) {
  // The -- ends the options, so a path that begins with a dash is still taken as a file.
  EXPECT_EQ(senderArgv(DszProtocol::kYmodem, {"/cd/a.zip"}),
            (std::vector<std::string>{"sz", "--ymodem", "--binary", "--quiet", "--", "/cd/a.zip"}));
  EXPECT_EQ(senderArgv(DszProtocol::kXmodem, {"/x"})[1], "--xmodem");
  EXPECT_EQ(senderArgv(DszProtocol::kZmodem, {"/x"})[1], "--zmodem");
}

// A virtual PC with C: (the door) and E: (the CD, read-only), COM1 on a socket whose far end is
// the caller's receiver.
struct BridgeRig {
  // Comes first because the paths below are built from it, and members are destroyed in reverse
  // order, so the directory outlasts the PC that uses it.
  test::TempDir dir{"dsz_bridge"};
  fs::path door = dir.root / "door", cd = dir.root / "cd", received = dir.root / "received";
  int pair[2] = {-1, -1};
  ManualClock clock;
  std::ostringstream diagnostics;
  std::unique_ptr<VirtualPc> pc;

  explicit BridgeRig(bool telnet = false) {
    fs::create_directories(door);
    fs::create_directories(cd / "games");
    fs::create_directories(received);
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    VpcConfig config;
    EXPECT_TRUE(parseLauncherOptions({"--com1=fd:" + std::to_string(pair[0]) + (telnet ? ",telnet" : ""),
                                      "--drive=C:" + door.string(), "--drive=E:" + cd.string() + ",ro",
                                      "--screen=headless"},
                                     config)
                    .ok);
    pc = std::make_unique<VirtualPc>(config, diagnostics, &clock);
  }
  ~BridgeRig() {
    // The PC goes before its descriptor, so no line is left working on a closed number, which the
    // system may hand out again.
    pc.reset();
    close(pair[0]);
    if (pair[1] >= 0) close(pair[1]);
  }
  void hangUp() {
    close(pair[1]);
    pair[1] = -1;
  }
  // rz on the far end of the line, receiving into `received`.
  pid_t startReceiver(std::vector<std::string> argv) {
    pid_t pid = -1;
    EXPECT_EQ(startHostProgram(argv, received.string(), ChildStdio{pair[1], pair[1], -1, true}, pid), DosError::kNone);
    return pid;
  }
  uint8_t transfer(const std::string& tail) {
    // A refused tail still counts as a program that ran: exec() has to succeed, and the refusal is
    // seen only in the return code.
    EXPECT_EQ(pc->dos().exec("DSZ.COM", tail), DosError::kNone) << pc->dszBridge().lastReport();
    return uint8_t(pc->dos().returnCode());
  }
};

TEST(DszFilesTest, EveryPathGoesThroughTheDriveMappings) {
  BridgeRig rig;
  spill(rig.cd / "games" / "doom.zip", "x");
  spill(rig.door / "files.txm", "E:\\GAMES\\DOOM.ZIP\r\ne:\\games\\doom.zip\r\n");
  spill(rig.door / "gap.txm", "E:\\GAMES\\DOOM.ZIP\r\n\r\nE:\\GAMES\\DOOM.ZIP\r\n");
  spill(rig.door / "empty.txm", "");
  spill(rig.door / "long.txm", "E:\\GAMES\\DOOM.ZIP\r\n" + std::string(1 << 20, 'A'));
  fs::create_symlink("/etc/passwd", rig.cd / "games" / "out.zip");
  // Resolved through links because the results are compared as text, and the temporary directory
  // may itself lie behind a link.
  const std::string doom = fs::canonical(rig.cd / "games" / "doom.zip").string();
  struct Case {
    std::vector<DszItem> items;
    size_t files;  // 0: refused
  };
  // The count is of names, not of distinct files: the second row gives one direct name plus the
  // two lines of files.txm, 3 in all, though each leads to doom.zip.
  const Case cases[] = {
      {{{false, "E:\\GAMES\\DOOM.ZIP"}}, 1},
      {{{false, "e:\\games\\doom.zip"}, {true, "C:\\files.txm"}}, 3},
      {{{true, "files.txm"}}, 2},                      // the current directory of the default drive
      {{{false, "E:\\GAMES\\NONE.ZIP"}}, 0},           // names no file
      {{{false, "E:\\GAMES"}}, 0},                     // a directory
      {{{false, "E:\\..\\..\\etc\\passwd"}}, 0},       // ".." stops at the drive's root
      {{{false, "E:\\GAMES\\OUT.ZIP"}}, 0},            // a link out of the drive
      {{{false, "Q:\\A.ZIP"}}, 0},                     // no such drive
      {{{true, "C:\\gap.txm"}}, 0},                    // an empty line names no file
      {{{true, "C:\\empty.txm"}}, 0},
      {{{true, "C:\\long.txm"}}, 0},                     // a line of a megabyte, not read whole
      {{{true, "C:\\none.txm"}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> files;
    std::string why = hostFilesFor(rig.pc->dos(), c.items, files);
    if (c.files == 0) {
      EXPECT_NE(why, "") << c.items[0].path;
      continue;
    }
    EXPECT_EQ(why, "") << c.items[0].path;
    ASSERT_EQ(files.size(), c.files) << c.items[0].path;
    for (const std::string& f : files) EXPECT_EQ(f, doom);
  }
}

// Every byte value, runs of FFh (a telnet line doubles each) and ZMODEM's own control bytes.
std::string awkwardBytes(size_t size) {
  std::string s;
  for (int i = 0; i < 256; ++i) s += char(i);
  s += std::string(300, '\xff');
  uint32_t x = 12345;
  // The size is a lower bound: the fixed start is already 556 bytes, and a run of five can
  // overshoot by up to 4. The constant seed gives the same bytes on each run.
  while (s.size() < size) {
    x = x * 1103515245 + 12345;
    s += (x >> 20) % 7 == 0 ? std::string(5, '\xff') : std::string(1, char(x >> 24));
  }
  return s;
}

TEST(DszBridgeTest, ZmodemBatchReachesTheReceiverWhole) {
  BridgeRig rig;
  spill(rig.cd / "games" / "one.bin", awkwardBytes(150000));
  spill(rig.cd / "games" / "two.txt", "two\r\n");
  spill(rig.door / "files.txm", "E:\\GAMES\\ONE.BIN\r\nE:\\GAMES\\TWO.TXT\r\n");
  pid_t rz = rig.startReceiver({"rz", "--binary", "--quiet"});
  EXPECT_EQ(rig.transfer(" port 1 speed 38400 handshake both  sz @C:\\FILES.TXM"), 0)
      << rig.pc->dszBridge().lastReport();
  // The receiver has everything, the end of the session included: it is done at once.
  std::optional<int> status = waitHostProgram(rz, std::chrono::steady_clock::now() + std::chrono::seconds(2));
  // A receiver still waiting is stopped, so the test fails on its exit code instead of leaving a
  // process behind.
  if (!status) status = stopHostProgram(rz, std::chrono::milliseconds(100));
  EXPECT_EQ(exitCodeOf(*status), 0) << "rz did not finish within 2 s of the transfer";
  // The name arrives in lower case although the list says ONE.BIN: on a directory drive the sender
  // is given the host file's own path.
  EXPECT_EQ(slurp(rig.received / "one.bin"), slurp(rig.cd / "games" / "one.bin"));
  EXPECT_EQ(slurp(rig.received / "two.txt"), "two\r\n");
}

TEST(DszBridgeTest, YmodemSingleFile) {
  BridgeRig rig;
  spill(rig.cd / "games" / "one.bin", awkwardBytes(20000));
  pid_t rz = rig.startReceiver({"rz", "--ymodem", "--binary", "--quiet"});
  EXPECT_EQ(rig.transfer(" port 1 speed 2400 handshake both  sb E:\\GAMES\\ONE.BIN"), 0);
  std::optional<int> status = waitHostProgram(rz, std::chrono::steady_clock::now() + std::chrono::seconds(5));
  if (!status) status = stopHostProgram(rz, std::chrono::milliseconds(100));
  EXPECT_EQ(exitCodeOf(*status), 0);
  EXPECT_EQ(slurp(rig.received / "one.bin"), slurp(rig.cd / "games" / "one.bin"));
}

TEST(DszBridgeTest, RefusedCommandsSendNothing) {
  BridgeRig rig;
  spill(rig.cd / "games" / "one.bin", "1");
  spill(rig.door / "files.txm", "E:\\GAMES\\ONE.BIN\r\nE:\\GAMES\\ONE.BIN\r\n");
  for (const char* tail : {" port 1 speed 2400 handshake both  sz E:\\GAMES\\NONE.BIN",
                           " port 3 speed 2400 handshake both  sz E:\\GAMES\\ONE.BIN",  // nothing on COM3
                           " port 1 speed 2400 handshake both  sx @C:\\FILES.TXM",       // XMODEM sends one file
                           " port 1 speed 2400 handshake both  "}) {
    EXPECT_EQ(rig.transfer(tail), kDszBadCommand) << tail;
  }
  char byte;
  // Without waiting, recv gives -1 when the queue is empty but 0 when the other end has closed, so
  // this also shows that the line is still open.
  EXPECT_EQ(recv(rig.pair[1], &byte, 1, MSG_DONTWAIT), -1) << "nothing went out";
}

TEST(DszBridgeTest, HangUpOrTimeLimitStopsTheSender) {
  {
    BridgeRig rig;
    spill(rig.cd / "games" / "one.bin", awkwardBytes(1000));
    rig.hangUp();
    EXPECT_NE(rig.transfer(" port 1 speed 2400 handshake both  sz E:\\GAMES\\ONE.BIN"), 0);
    EXPECT_EQ(rig.pc->dszBridge().lastReport(), "the caller hung up");
  }
  {
    BridgeRig rig;  // a receiver that never answers
    spill(rig.cd / "games" / "one.bin", awkwardBytes(1000));
    // The caller's end stays open and silent here, so neither an answer nor a hang-up can end the
    // transfer before the limit does.
    rig.pc->dos().setChildTimeLimit(1);
    EXPECT_NE(rig.transfer(" port 1 speed 2400 handshake both  sz E:\\GAMES\\ONE.BIN"), 0);
    EXPECT_EQ(rig.pc->dszBridge().lastReport(), "the time limit passed");
  }
}

TEST(DszBridgeTest, AConfiguredProgramReplacesTheBridge) {
  test::TempDir dir{"dsz_replaced"};
  VpcConfig config;
  // The option ties the DOS name to the host's false, which ignores its arguments and exits with
  // 1; that is why the tail below may name a port and a drive E: that this PC was not given.
  ASSERT_TRUE(parseLauncherOptions({"--drive=C:" + dir.root.string(), "--program=dsz.com=false", "--screen=headless"},
                                   config)
                  .ok);
  ManualClock clock;
  std::ostringstream diagnostics;
  VirtualPc pc(config, diagnostics, &clock);
  EXPECT_EQ(pc.dos().exec("dsz.com", " port 1 speed 2400 handshake both  sz E:\\A.ZIP"), DosError::kNone);
  EXPECT_EQ(pc.dos().returnCode(), 1) << "false ran, not the bridge";
  EXPECT_EQ(pc.dszBridge().lastReport(), "");
}

}  // namespace
}  // namespace vpc
