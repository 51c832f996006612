// Downloads from a disc image drive through the protocol driver bridge, with lrzsz's rz as the
// caller's receiver: the copies the sender is given, and that none of them outlives its transfer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/config/virtual_pc.h"
#include "platform/dos/child_program.h"
#include "platform/dsz_bridge/dsz_bridge.h"
#include "platform/dsz_bridge/session_copies.h"
#include "tests/disc_image_fixture.h"

namespace vpc {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::spill;

// Runs downloads whose source is a disc image, where the sender works from host copies of the
// files, and checks that those copies disappear afterwards. ImageBridgeRig's constructor writes
// the source tree; start() then turns it into an image and builds the PC on it, so it has to come
// before a receiver or a transfer. A test starts the receiver, runs transfer(), collects the
// receiver with finish() and asks copiesLeft() what remains on disk.
std::string noisyBytes(size_t size) {
  std::string s;
  for (int i = 0; i < 256; ++i) s += char(i);
  uint32_t x = 99;
  while (s.size() < size) {
    x = x * 1103515245 + 12345;
    s += char(x >> 24);
  }
  return s;
}

// The copies of this process's transfers still on disk.
std::vector<std::string> copiesLeft() {
  std::vector<std::string> left;
  std::error_code ec;
  // Copy directories are named by process number, a dot and a suffix. The dot belongs to the
  // prefix so that process 12 does not claim 123.abcdef.
  const std::string mine = std::to_string(getpid()) + ".";
  // With ec given, a parent directory that does not exist yields an empty list instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(sessionCopiesParent(), ec))
    if (e.path().filename().string().rfind(mine, 0) == 0) left.push_back(e.path().string());
  return left;
}

// C: is the door's directory, E: a disc image of `cd`; COM1's far end is the caller's receiver.
struct ImageBridgeRig {
  test::TempDir dir{"dsz_image"};
  fs::path door = dir.root / "door", cd = dir.root / "cd", image = dir.root / "cd.iso",
           received = dir.root / "received";
  int pair[2] = {-1, -1};
  ManualClock clock;
  std::ostringstream diagnostics;
  std::unique_ptr<VirtualPc> pc;
  const std::string big = noisyBytes(300000);

  ImageBridgeRig() {
    fs::create_directories(door);
    fs::create_directories(cd / "games");
    fs::create_directories(received);
    spill(cd / "games" / "big.bin", big);
    spill(cd / "readme.txt", "two\r\n");
    spill(door / "files.txm", "E:\\GAMES\\BIG.BIN\r\ne:\\readme.txt\r\n");
  }
  // `damaged`: BIG.BIN's record points past the image's end.
  void start(bool damaged = false) {
    // These checks stand here and not in the constructor because the ASSERT_ macros need a
    // function that returns void.
    ASSERT_TRUE(test::makeDiscImage(cd, image));
    if (damaged) {
      // BIG.BIN;1 is the name as ISO 9660 records it, version number included. 0x00F00000 is
      // 15,728,640, far beyond an image whose files come to about 300 KB.
      ASSERT_TRUE(test::moveExtent(image, "BIG.BIN;1", 0x00F00000));
    }
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    VpcConfig config;
    ASSERT_TRUE(parseLauncherOptions({"--com1=fd:" + std::to_string(pair[0]), "--drive=C:" + door.string(),
                                      "--drive=E:" + image.string(), "--screen=headless"},
                                     config)
                    .ok);
    pc = std::make_unique<VirtualPc>(config, diagnostics, &clock);
    ASSERT_TRUE(pc->ok()) << pc->error();
  }
  ~ImageBridgeRig() {
    pc.reset();
    close(pair[0]);
    if (pair[1] >= 0) close(pair[1]);
  }
  pid_t startReceiver(const std::vector<std::string>& argv) {
    pid_t pid = -1;
    EXPECT_EQ(startHostProgram(argv, received.string(), ChildStdio{pair[1], pair[1], -1, true}, pid), DosError::kNone);
    return pid;
  }
  uint8_t transfer(const std::string& tail) {
    EXPECT_EQ(pc->dos().exec("DSZ.COM", tail), DosError::kNone) << pc->dszBridge().lastReport();
    return uint8_t(pc->dos().returnCode());
  }
  int finish(pid_t rz) {
    std::optional<int> status = waitHostProgram(rz, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    // A stuck receiver is stopped after the 5 s, so it shows up as a failed exit code and not as a
    // test that hangs.
    if (!status) status = stopHostProgram(rz, std::chrono::milliseconds(100));
    return exitCodeOf(*status);
  }
};

TEST(DszImageTest, TheReceiverGetsTheDosNamesAndTheSameBytes) {
  ImageBridgeRig rig;
  rig.start();
  pid_t rz = rig.startReceiver({"rz", "--binary", "--quiet"});
  EXPECT_EQ(rig.transfer(" port 1 speed 38400 handshake both  sz @C:\\FILES.TXM"), 0)
      << rig.pc->dszBridge().lastReport();
  EXPECT_EQ(rig.finish(rz), 0);
  // Upper case, unlike big.bin in the source tree: the copy carries the name by which DOS knows
  // the file on the image.
  EXPECT_EQ(slurp(rig.received / "BIG.BIN"), rig.big);
  EXPECT_EQ(slurp(rig.received / "README.TXT"), "two\r\n");
  EXPECT_EQ(copiesLeft(), std::vector<std::string>{});
}

// The receiver takes a few kilobytes, then the line drops in the middle of the file.
TEST(DszImageTest, AHangUpMidTransferLeavesNoCopy) {
  ImageBridgeRig rig;
  rig.start();
  // The script hands the line's bytes to rz through a pipe while rz answers straight onto the
  // line. With reads of at most 4096 bytes it needs at least five to reach 20000; then it kills rz
  // and exits, which closes its end of the socket.
  const char* cutter =
      "import os,subprocess,sys\n"
      "p=subprocess.Popen(['rz','--binary','--quiet'],stdin=subprocess.PIPE,stdout=1)\n"
      "n=0\n"
      "while n<20000:\n"
      "  b=os.read(0,4096)\n"
      "  if not b: break\n"
      "  n+=len(b); p.stdin.write(b); p.stdin.flush()\n"
      "p.kill(); p.wait()\n";
  pid_t cut = rig.startReceiver({"python3", "-c", cutter});
  close(rig.pair[1]);  // the receiver's end is the only one left
  rig.pair[1] = -1;
  EXPECT_NE(rig.transfer(" port 1 speed 38400 handshake both  sz E:\\GAMES\\BIG.BIN"), 0);
  EXPECT_EQ(rig.pc->dszBridge().lastReport(), "the caller hung up");
  rig.finish(cut);
  EXPECT_NE(slurp(rig.received / "BIG.BIN"), rig.big);
  EXPECT_EQ(copiesLeft(), std::vector<std::string>{});
}

TEST(DszImageTest, AFileBeyondTheImageEndIsNotSent) {
  ImageBridgeRig rig;
  rig.start(true);
  // The second name in the list, readme.txt, is intact, yet nothing goes out: one unreadable file
  // refuses the whole batch.
  EXPECT_EQ(rig.transfer(" port 1 speed 38400 handshake both  sz @C:\\FILES.TXM"), kDszBadCommand);
  EXPECT_EQ(rig.pc->dszBridge().lastReport(), "read fault: E:\\GAMES\\BIG.BIN");
  char byte;
  EXPECT_EQ(recv(rig.pair[1], &byte, 1, MSG_DONTWAIT), -1) << "nothing went out";
  EXPECT_EQ(copiesLeft(), std::vector<std::string>{});
}

TEST(DszImageTest, TheCopiesOfAKilledProgramGoAtTheNextStart) {
  // A child that has ended and been waited for supplies a process number that no longer runs.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  fs::create_directories(sessionCopiesParent());
  const fs::path left = fs::path(sessionCopiesParent()) / (std::to_string(dead) + ".abcdef");
  // The parent process is alive throughout, so its number stands for another program whose
  // transfer may still be going on.
  const fs::path mine = fs::path(sessionCopiesParent()) / (std::to_string(getppid()) + ".abcdef");
  fs::create_directories(left / "1");
  spill(left / "1" / "BIG.BIN", "x");
  fs::create_directories(mine);
  ImageBridgeRig rig;
  rig.start();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(mine)) << "a running program's transfer stays";
  fs::remove_all(mine);
}

}  // namespace
}  // namespace vpc
