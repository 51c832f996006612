// The door's edges: a line that stops taking bytes, files it cannot write.
#include <gtest/gtest.h>

#include "platform/screen/scan_codes.h"
#include "tests/door/door_fixture.h"

namespace mv::test {
namespace {

constexpr uint64_t kSecond = 1'000'000;

// The caller's side stops taking bytes while a help screen of several kilobytes (more than the
// transmit ring holds) goes out. Returns the machine time from the stall to the door's end.
struct StalledLineTest : DoorTest {
  uint64_t runStalled(bool operatorF1) {
    writeDoorFiles();
    std::string help;
    for (int i = 0; i < 20; ++i) help += std::string(70, char('a' + i % 26)) + "\r\n";
    writeFile("help.txt", help);
    uint64_t stalledAt = 0;
    caller.after("continue.", " ").after("Minutes Left.", "h").lookAfter("aaaa", [&] {
      caller.modem().setStalled(true);
      stalledAt = clock.nowMicros();
      if (operatorF1) keys->scheduleKey(stalledAt + kSecond, vpc::KeyEvent{vpc::kScanF1, 0});
    });
    EXPECT_EQ(runDoor(), 0);
    EXPECT_TRUE(caller.scriptDone());
    // Ended in order: the log entry closed, the totals written, the driver removed.
    EXPECT_NE(readFile("marvoth.log").find("-------\r\n"), std::string::npos);
    EXPECT_NE(readFile("userinfo.dat").find("value 16\r\n0\r\n0\r\n"), std::string::npos);
    EXPECT_FALSE(door->serial.installed());
    return clock.nowMicros() - stalledAt;
  }
};

// Each send gives up within its drain wait (20 lines of at most 5 + 5 seconds), so the door gets
// to its key wait and hears its timers: five minutes without a key end the session.
TEST_F(StalledLineTest, EachSendGivesUpWithinItsDrainWaitAndTheTimersEndTheSession) {
  uint64_t took = runStalled(false);
  EXPECT_GT(took, 295 * kSecond);
  EXPECT_LT(took, 340 * kSecond);
}

// The operator's F1 pressed a second into the stall ends the session at the key wait, long
// before the inactivity timer would.
TEST_F(StalledLineTest, TheOperatorsF1DuringTheStallEndsTheSession) {
  uint64_t took = runStalled(true);
  EXPECT_LT(took, 250 * kSecond);
}

}  // namespace
}  // namespace mv::test
