/*
 * Builds a whole virtual PC from launcher options and checks it from both sides: through DOS calls
 * and port reads and writes inside, and through a host directory and a socket outside. The options
 * are parsed into a VpcConfig, from which the PC sets up its drives and serial lines. A line that
 * cannot be opened shows in ok() and error(), which a caller has to look at before using the PC.
 */
#include "platform/config/virtual_pc.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/uart/uart_registers.h"

namespace vpc {
namespace {

namespace fs = std::filesystem;

TEST(VirtualPcTest, BuildsFromConfigurationWithDrivesAndLine) {
  fs::path dir = fs::path(::testing::TempDir()) / "vpc_pc_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "cd");
  std::ofstream(dir / "cd" / "FILES.TXT") << "abc";
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);

  VpcConfig config;
  ASSERT_TRUE(parseLauncherOptions({"--com2=fd:" + std::to_string(pair[0]), "--drive=D:" + (dir / "cd").string() + ",ro",
                                    "--screen=headless", "--memory=256"},
                                   config)
                  .ok);
  ManualClock clock;
  std::ostringstream diagnostics;
  VirtualPc pc(config, diagnostics, &clock);
  ASSERT_TRUE(pc.ok()) << pc.error();
  EXPECT_EQ(pc.line(0), nullptr);
  ASSERT_NE(pc.line(1), nullptr);

  // DOS sees drive D: case-blind and read-only.
  uint16_t handle = 0;
  EXPECT_EQ(pc.dos().open("d:\\files.txt", 0, handle), DosError::kNone);
  EXPECT_EQ(pc.dos().create("D:\\NEW.TXT", 0, handle), DosError::kAccessDenied);
  // 256 KB of conventional memory.
  uint16_t segment = 0, largest = 0;
  // 0xF000 paragraphs of 16 bytes are 960 KB, more than the machine has, so the call fails and
  // reports the largest block instead: 256 KB at 64 paragraphs each is 16384, less what lies below
  // the first arena.
  EXPECT_EQ(pc.dos().allocate(0xF000, segment, largest), DosError::kInsufficientMemory);
  EXPECT_EQ(largest, 256 * 64 - kFirstArenaSegment);

  // COM2's UART reaches the socket: a byte written to THR arrives at the peer.
  Machine& m = pc.machine();
  const uint16_t base = kComPorts[1].base;
  // 0x0B in the modem control register raises DTR, RTS and OUT2; bit 7 of the modem status
  // register at base + 6 is carrier detect.
  m.out8(uint16_t(base + 4), 0x0B);
  EXPECT_TRUE(m.in8(uint16_t(base + 6)) & 0x80) << "carrier on a connected line";
  m.out8(base, 'X');
  char got = 0;
  // The byte moves on at delivery points, so the loop keeps giving them. The non-blocking read and
  // the limit on turns make a lost byte a failed check, not a hang.
  for (int i = 0; i < 10000 && recv(pair[1], &got, 1, MSG_DONTWAIT) != 1; ++i) m.deliveryPoint();
  EXPECT_EQ(got, 'X');
  close(pair[1]);
  fs::remove_all(dir);
}

TEST(VirtualPcTest, LineThatCannotOpenIsNamed) {
  VpcConfig config;
  ASSERT_TRUE(parseLauncherOptions({"--com1=serial:/nonexistent/ttyS9", "--screen=headless"}, config).ok);
  ManualClock clock;
  std::ostringstream diagnostics;
  VirtualPc pc(config, diagnostics, &clock);
  EXPECT_FALSE(pc.ok());
  EXPECT_NE(pc.error().find("COM1"), std::string::npos) << pc.error();
  EXPECT_NE(pc.error().find("/nonexistent/ttyS9"), std::string::npos) << pc.error();
}

}  // namespace
}  // namespace vpc
