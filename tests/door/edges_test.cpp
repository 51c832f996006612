// The door's edges: a line that stops taking bytes, files it cannot write.
#include <gtest/gtest.h>

#include "door/launch/caller_line.h"
#include "platform/config/vpc_config.h"
#include "platform/screen/scan_codes.h"
#include "tests/door/door_fixture.h"

namespace mv::test {
namespace {

constexpr uint64_t kSecond = 1'000'000;

std::string kGreetingFor() {
  return "\x0C" + std::string(kTitleBanner) + kLineEnd + "LOGO\r\n" + "Type Any Key to continue.";
}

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

// A board on Linux may leave both spellings: the launcher attaches the line to the port of the
// file the door reads, through the same case-blind lookup on drive C:.
TEST_F(DoorTest, DoorSysAndDOORSYSSideBySidePickTheSameFileInLauncherAndDoor) {
  vpc::VpcConfig config;
  config.drives.push_back(vpc::DriveSpec{'C', dir.string(), false});
  for (bool lowerIsCom2 : {true, false}) {
    SCOPED_TRACE(lowerIsCom2 ? "door.sys names COM2:" : "DOOR.SYS names COM2:");
    writeFile("door.sys", DropFile({{1, lowerIsCom2 ? "COM2:" : "COM1:"}}));
    writeFile("DOOR.SYS", DropFile({{1, lowerIsCom2 ? "COM1:" : "COM2:"}}));
    std::string hostPath;
    int index = dropFilePortIndex(config, hostPath);
    Door& d = makeDoor();
    ReadDropFile(d);
    EXPECT_EQ(d.caller.Get("comm?"), index == 1 ? "COM2:" : "COM1:");
    EXPECT_EQ(fs::path(hostPath).filename(), "door.sys");
    door.reset();
  }
}

// A door directory where nothing can be written: the caller's session is the same, the exit
// status 0, and the operator's notes name both files and why.
TEST_F(DoorTest, ADirectoryThatCannotBeWrittenIsNamedToTheOperator) {
  writeDoorFiles();
  vpc::DosConfig readOnly = dosConfig(dir);
  readOnly.drives['C'].readOnly = true;
  vpc::Dos roDos(machine, readOnly);
  door = std::make_unique<Door>(machine, roDos, screen);
  caller.after("continue.", " ").after("Minutes Left.", "r");
  EXPECT_EQ(runDoor(), 0);
  EXPECT_EQ(caller.wire(), kGreetingFor() + "MENU\r\n29 Minutes Left." + "BYE\r\n");
  EXPECT_FALSE(exists("marvoth.log"));
  const std::vector<std::string>& notes = door->session.operatorNotes;
  ASSERT_EQ(notes.size(), 2u) << ::testing::PrintToString(notes);
  EXPECT_EQ(notes[0], "marvoth.log cannot be written: it cannot be created (a read-only or full directory?)");
  EXPECT_EQ(notes[1], "userinfo.dat cannot be written: its new copy cannot be created: access denied (read-only, "
                      "or another owner's)");
  door.reset();
}

}  // namespace
}  // namespace mv::test
