// The relay between a sender and the caller's line: how far it lets the sender run ahead of a
// caller who does not read, and when the sender's 0 stands.
#include "platform/dsz_bridge/pty_relay.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "platform/host/fd_line.h"
#include "platform/host/unique_fd.h"
#include "tests/temp_files.h"

namespace vpc {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A caller's line on a socket; the far end stays with the test or goes to a caller program.
struct SocketCaller {
  test::TempDir dir{"pty_relay"};
  int far = -1;
  std::unique_ptr<FdLine> line;
  pid_t program = -1;

  SocketCaller() {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    line = std::make_unique<FdLine>(UniqueFd(pair[0]));
    far = pair[1];
  }
  // The far end taken over by a program (its standard input and output), the test's copy closed.
  void farEndTo(const std::vector<std::string>& argv) {
    EXPECT_EQ(startHostProgram(argv, dir.root.string(), ChildStdio{far, far, -1, true}, program), DosError::kNone);
    close(far);
    far = -1;
  }
  ~SocketCaller() {
    line.reset();
    if (far >= 0) close(far);
    if (program > 0) stopHostProgram(program, milliseconds(100));
  }
};

std::vector<std::string> shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(PtyRelayTest, ACallerWhoDoesNotReadHoldsTheSenderBack) {
  SocketCaller caller;
  RelayOptions options{Clock::now() + milliseconds(500), milliseconds(100)};
  RelayOutcome out = relayOnLine(shell("head -c 1000000 /dev/zero"), caller.dir.root.string(), *caller.line, options);
  EXPECT_TRUE(out.timedOut);
  EXPECT_NE(out.exitCode, 0);
  // What the line was given: a few KB, not the megabyte the sender had to send.
  size_t given = 0;
  char buf[65536];
  for (ssize_t r; (r = recv(caller.far, buf, sizeof buf, MSG_DONTWAIT)) > 0;) given += size_t(r);
  EXPECT_GT(given, 0u);
  EXPECT_LE(given, 16384u);
}

TEST(PtyRelayTest, TheSendersZeroStandsOnlyWhenItsOutputLeftTheLine) {
  const struct {
    const char* what;
    std::string caller;  // the program on the far end
    std::string sender;  // "$caller" is the far end's process
    bool delivered, hungUp, undelivered;
  } cases[] = {
      {"a caller who takes everything", "cat > got", "head -c 3000 /dev/zero", true, false, false},
      {"a caller who hangs up after the sender's last byte", "exec sleep 30",
       "head -c 3000 /dev/zero; kill $caller", false, true, false},
      {"a caller who never reads", "exec sleep 30", "head -c 3000 /dev/zero", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SocketCaller caller;
    caller.farEndTo(shell(c.caller));
    RelayOptions options;
    options.drainLimit = milliseconds(300);
    options.stopGap = milliseconds(100);
    std::string sender = "caller=" + std::to_string(caller.program) + "; " + c.sender;
    RelayOutcome out = relayOnLine(shell(sender), caller.dir.root.string(), *caller.line, options);
    EXPECT_EQ(out.exitCode == 0, c.delivered) << int(out.exitCode);
    EXPECT_EQ(out.hungUp, c.hungUp);
    EXPECT_EQ(out.undelivered, c.undelivered);
    EXPECT_FALSE(out.timedOut);
    if (c.delivered) {
      EXPECT_EQ(std::filesystem::file_size(caller.dir.root / "got"), 3000u) << "all of it arrived";
    }
  }
}

}  // namespace
}  // namespace vpc
