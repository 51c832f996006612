// The remote line end to end: a caller on a real pseudo-terminal types into the driver's receive
// ring through the UART's interrupt and reads what the terminal operations send.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "line/terminal/terminal.h"
#include "platform/host/open_host_line.h"
#include "tests/line/line_fixture.h"

namespace mv::test {
namespace {

using Wall = std::chrono::steady_clock;
// Only a guard against a broken line: the host side normally answers in microseconds.
constexpr auto kPatience = std::chrono::seconds(10);

struct PtyCaller : LineTest {
  PtyCaller() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // The door's side of the terminal, as a board that forked it on a pseudo-terminal hands it over.
    vpc::LineSpec wanted;
    wanted.kind = vpc::LineSpec::Kind::Fd;
    wanted.fd = slave;
    std::string error;
    line = vpc::openHostLine(wanted, error);
    EXPECT_TRUE(line) << error;
    com1.attachLine(line.get());
    installAndInit(1);
  }
  ~PtyCaller() override {
    com1.attachLine(nullptr);
    line.reset();
    if (master >= 0) close(master);
    close(slave);
  }

  void type(const std::string& s) { ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size())); }

  // Runs the machine until the caller has read `n` bytes.
  std::string readCaller(size_t n) {
    std::string got;
    auto until = Wall::now() + kPatience;
    while (got.size() < n && Wall::now() < until) {
      machine.deliveryPoint();
      char buf[256];
      ssize_t k = read(master, buf, sizeof buf);
      if (k > 0) got.append(buf, size_t(k));
    }
    return got;
  }

  int master = -1, slave = -1;
  std::unique_ptr<vpc::HostLine> line;
};

TEST_F(PtyCaller, TypedLineInSentLineOutCarrierGoneOnClose) {
  type("hello, door\r");
  uint16_t waiting = 0;
  auto until = Wall::now() + kPatience;
  while (waiting < 12 && Wall::now() < until) ReceiveCount(machine, 1, waiting);
  ASSERT_EQ(waiting, 12);

  char buffer[81] = {};
  SerialStatus status = kSerialTimeOut;
  uint16_t count = 0;
  ReceiveText(machine, 1, buffer, 0, 1, 5, status, count);
  EXPECT_EQ(status, kSerialDone);
  EXPECT_EQ(count, 12);
  EXPECT_STREQ(buffer, "hello, door\r");

  // A line as the door composes it: the text, then CR and LF each followed by a NUL.
  uint16_t sent = 0;
  SendText(machine, 1, "Welcome \xFF caller", 0, 1, kNoEndCharacter, 3, status, sent);
  EXPECT_EQ(status, kSerialDone);
  EXPECT_EQ(sent, 16);
  SendTwoBytes(machine, 1, '\r', 3, status);
  EXPECT_EQ(status, kSerialDone);
  SendTwoBytes(machine, 1, '\n', 3, status);
  EXPECT_EQ(status, kSerialDone);
  const std::string expected("Welcome \xFF caller\r\0\n\0", 20);
  EXPECT_EQ(readCaller(expected.size()), expected);

  uint16_t carrier = 0;
  CarrierPresent(machine, 1, carrier);
  EXPECT_EQ(carrier, 1);
  close(master);
  master = -1;
  until = Wall::now() + kPatience;
  while (carrier != 0 && Wall::now() < until) CarrierPresent(machine, 1, carrier);
  EXPECT_EQ(carrier, 0);
}

}  // namespace
}  // namespace mv::test
