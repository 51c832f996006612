// TCP caller lines probe an idle connection and give up on unacknowledged data, so a caller
// whose network vanished drops carrier within two minutes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host/fd_line.h"
#include "platform/host/socket_keepalive.h"

namespace vpc {
namespace {

int option(int fd, int level, int name) {
  int v = -1;
  socklen_t len = sizeof v;
  EXPECT_EQ(getsockopt(fd, level, name, &v, &len), 0);
  return v;
}

TEST(SocketKeepAlive, TcpCallerLinesProbeAndGiveUpWithinTwoMinutes) {
  static_assert(kKeepAliveIdleSeconds + kKeepAliveIntervalSeconds * kKeepAliveProbes < 120);
  static_assert(kUnacknowledgedMillis < 120'000);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  int board = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(board, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int door = accept(listener, nullptr, nullptr);
  ASSERT_GE(door, 0);
  EXPECT_EQ(option(door, SOL_SOCKET, SO_KEEPALIVE), 0) << "off until the line takes the socket";
  {
    // An inherited descriptor: the board keeps it, the line sets it up.
    FdLine line(door, door);
    EXPECT_EQ(option(door, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(door, IPPROTO_TCP, TCP_KEEPIDLE), kKeepAliveIdleSeconds);
    EXPECT_EQ(option(door, IPPROTO_TCP, TCP_KEEPINTVL), kKeepAliveIntervalSeconds);
    EXPECT_EQ(option(door, IPPROTO_TCP, TCP_KEEPCNT), kKeepAliveProbes);
    EXPECT_EQ(option(door, IPPROTO_TCP, TCP_USER_TIMEOUT), kUnacknowledgedMillis);
  }
  // Not a TCP socket: nothing to set.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_FALSE(keepCallerAlive(pair[0]));
  for (int fd : {listener, board, door, pair[0], pair[1]}) close(fd);
}

}  // namespace
}  // namespace vpc
