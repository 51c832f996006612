// Whole runs of the door on the loopback line and the manual clock, byte for byte on the wire.
#include <gtest/gtest.h>

#include "door/session_loop.h"
#include "platform/screen/scan_codes.h"
#include "tests/door/door_fixture.h"

namespace mv::test {
namespace {

const std::string kGreeting = "\x0C" + std::string(kTitleBanner) + kLineEnd + "LOGO\r\n" + "Type Any Key to continue.";

TEST_F(DoorTest, GreetingMenuAndLeaveShowOnlyGoodbye) {
  writeDoorFiles();
  caller.after("continue.", " ").after("Minutes Left.", "r");
  EXPECT_EQ(runDoor(), 0);
  EXPECT_TRUE(caller.scriptDone());
  EXPECT_EQ(caller.wire(), kGreeting + "MENU\r\n" + "29 Minutes Left." + "BYE\r\n");
  // The log: the entry line (no time between "at" and the date) and the separator.
  EXPECT_EQ(readFile("marvoth.log"),
            "Ada Caller Entered Marvoth at  12/21/26 Sec=10\r\n"
            "-------------------------------------------------\r\n");
  // Nothing downloaded: lines 17 and 18 become 0, every other line stays.
  std::string userinfo = readFile("userinfo.dat");
  EXPECT_NE(userinfo.find("value 16\r\n0\r\n0\r\nvalue 19\r\n"), std::string::npos) << userinfo;
  // The driver and the timers are gone; the caller is still connected.
  EXPECT_FALSE(door->serial.installed());
  EXPECT_FALSE(door->timers.installed());
  EXPECT_TRUE(caller.modem().modemLines().dcd);
}

TEST_F(DoorTest, HelpThenTheKeyEndingTheKeyWaitIsTheNextCommand) {
  writeDoorFiles();
  // Capitals act as the small letters.
  caller.after("continue.", "H").after("continue.", "R");
  EXPECT_EQ(runDoor(), 0);
  const std::string menu = "MENU\r\n";
  EXPECT_EQ(caller.wire(), kGreeting + menu + "29 Minutes Left." + "HELP 1\r\nHELP 2\r\n" +
                               "Type Any Key to continue." + menu + "29 Minutes Left." + "BYE\r\n");
}

TEST_F(DoorTest, InfoAndIgnoredKeys) {
  writeDoorFiles();
  // Keys that name no command do nothing.
  caller.after("continue.", "xq!").after("Minutes Left.", "i").after("continue.", "r");
  EXPECT_EQ(runDoor(), 0);
  EXPECT_EQ(caller.wire(), kGreeting + "MENU\r\n29 Minutes Left." + "INFO\r\nType Any Key to continue." +
                               "MENU\r\n29 Minutes Left." + "BYE\r\n");
}

TEST_F(DoorTest, BellWithFourMinutesLeft) {
  writeDoorFiles({{19, "4"}});
  caller.after("continue.", "r");
  runDoor();
  EXPECT_EQ(caller.wire(), kGreeting + "MENU\r\n" + "\x07" + "03 Minutes Left." + "BYE\r\n");
}

TEST_F(DoorTest, FiveMinutesWithoutAKeyEndTheSession) {
  writeDoorFiles();
  caller.after("continue.", " ");
  runDoor();
  EXPECT_EQ(caller.wire(), kGreeting + "MENU\r\n29 Minutes Left." + "BYE\r\n");
  // The last key restarted the inactivity timer: the door left 5460 ticks after it, not before.
  uint64_t ticksSinceKey = (clock.nowMicros() - caller.lastTypedAt()) * 182 / 10000000;
  EXPECT_GE(ticksSinceKey, 5460u);
  EXPECT_LT(ticksSinceKey, 5460u + 40);
}

TEST_F(DoorTest, AnIdleCallerAtTheKeyWaitTimesOutToo) {
  writeDoorFiles();
  runDoor();
  EXPECT_EQ(caller.wire(), kGreeting + "MENU\r\n24 Minutes Left." + "BYE\r\n");
  EXPECT_GE(ticksNow(), 5460u);
}

TEST_F(DoorTest, CarrierLossEndsTheSessionInOrder) {
  writeDoorFiles();
  caller.after("continue.", " ").hangUpAfter("Minutes Left.");
  EXPECT_EQ(runDoor(), 0);
  EXPECT_EQ(caller.wire(), kGreeting + "MENU\r\n29 Minutes Left." + "BYE\r\n");
  EXPECT_NE(readFile("marvoth.log").find("-----\r\n"), std::string::npos);
  EXPECT_LT(ticksNow(), 200u);
}

TEST_F(DoorTest, OperatorF1SendsTheCallerBack) {
  writeDoorFiles();
  caller.after("continue.", " ").operatorKeyAfter("Minutes Left.", vpc::KeyEvent{vpc::kScanF1, 0});
  EXPECT_EQ(runDoor(), 0);
  EXPECT_EQ(caller.wire(), kGreeting + "MENU\r\n29 Minutes Left." + std::string(kSysOpMessage) + "BYE\r\n");
}

TEST_F(DoorTest, OperatorKeyOtherThanF1RepeatsNoCommand) {
  writeDoorFiles();
  caller.after("continue.", "i")
      .operatorKeyAfter("Minutes Left.", vpc::KeyEvent{vpc::kScanSpace, ' '})
      .after("continue.", "r");
  runDoor();
  // "i" showed the info screen once; the operator's space did not show it again.
  EXPECT_EQ(caller.wire(), kGreeting + "MENU\r\n29 Minutes Left." + "INFO\r\nType Any Key to continue." +
                               "MENU\r\n29 Minutes Left." + "BYE\r\n");
}

TEST_F(DoorTest, ConnectSpeedPacesTextScreens) {
  writeDoorFiles({{2, "1200"}});
  uint64_t before = 0, after = 0;
  caller.after("continue.", "h")
      .lookAfter("HELP 1\r\n", [&] { before = clock.nowMicros(); })
      .lookAfter("HELP 2\r\n", [&] { after = clock.nowMicros(); })
      .after("continue.", "r");
  runDoor();
  // 225 ms after each line at 1200 baud.
  EXPECT_GE(after - before, 225000u);
  EXPECT_LT(after - before, 300000u);
}

TEST_F(DoorTest, OperatorScreenShowsTheCallerAndWhereHeIs) {
  writeDoorFiles({{2, "115200"}});
  std::vector<std::string> rows;
  caller.after("continue.", " ").after("Minutes Left.", "r").lookAfter("BYE\r\n", [&] {
    for (int r = 0; r < 25; ++r) rows.push_back(screen.rowText(r));
  });
  runDoor();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[1].substr(5, 13), "User Location");
  EXPECT_EQ(rows[4].substr(5, 9), "Main menu");
  EXPECT_EQ(rows[20].substr(1, 10), "Ada Caller");
  EXPECT_EQ(rows[20].substr(30, 9), "Leeds, UK");
  EXPECT_EQ(rows[21].substr(2, 8), "Security");
  EXPECT_EQ(rows[21].substr(13, 2), "10");
  EXPECT_EQ(rows[21].substr(26, 9), "Time left");
  EXPECT_EQ(rows[21].substr(39, 16), "29 Minutes Left.");
  EXPECT_EQ(rows[22].substr(2, 5), "Speed");
  EXPECT_EQ(rows[22].substr(12, 11), "115200 baud");
  EXPECT_EQ(rows[22].substr(26, 4), "Port");
  EXPECT_EQ(rows[22].substr(31, 5), "COM1:");
  EXPECT_EQ(rows[22].substr(47, 5), "Door#");
}

TEST_F(DoorTest, MissingFilesStillEndInOrderAndTheOperatorIsTold) {
  // No marvoth.cfg, no door.sys, no text screens: the time left is 0, so the session ends at
  // its first status check.
  std::vector<std::string> rows;
  caller.lookAfter("continue.", [&] {
    for (int r = 0; r < 25; ++r) rows.push_back(screen.rowText(r));
  });
  EXPECT_EQ(runDoor(), 0);
  EXPECT_EQ(caller.wire(), "\x0C" + std::string(kTitleBanner) + kLineEnd + "Type Any Key to continue." +
                               "\x07" + "00 Minutes Left.");
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  EXPECT_NE(all.find("marvoth.cfg is missing"), std::string::npos) << all;
  EXPECT_NE(all.find("door.sys is missing"), std::string::npos) << all;
  EXPECT_EQ(readFile("marvoth.log"),
            " Entered Marvoth at  12/21/26 Sec=\r\n-------------------------------------------------\r\n");
  EXPECT_FALSE(exists("userinfo.dat"));
}

TEST_F(DoorTest, DropFileOnComTwoUsesTheSecondPort) {
  writeDoorFiles({{1, "COM2:"}});
  com1.attachLine(&modem2);
  com2.attachLine(&caller);
  caller.after("continue.", "r");
  EXPECT_EQ(runDoor(), 0);
  EXPECT_EQ(caller.wire(), kGreeting + "MENU\r\n29 Minutes Left." + "BYE\r\n");
  EXPECT_EQ(modem2.sent(), "");
  com1.attachLine(&caller);
  com2.attachLine(&modem2);
}

}  // namespace
}  // namespace mv::test
