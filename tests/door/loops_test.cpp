// The door's loops one at a time: line input, text screens, the time-left line.
#include <gtest/gtest.h>

#include "door/session_loop.h"
#include "tests/door/door_fixture.h"

namespace mv::test {
namespace {

TEST_F(DoorTest, LineInputEchoesEditsAndEndsOnEnter) {
  Door& d = openDoor();
  // Backspace on the empty line, two letters, backspace, a control key that is ignored, Enter.
  caller.after("", "\bab\b\x01\r");
  LineInput(d);
  EXPECT_EQ(caller.wire(), "\bab\b" + kLineEnd + "Processing a\r" + kLineEnd);
  EXPECT_EQ(d.session.input, "a");
  EXPECT_EQ(d.session.state, kStateEnter);
  EXPECT_EQ(d.session.keyCode, 0);
}

TEST_F(DoorTest, LineInputEndsOnEscapeAndTakesAtMost79Characters) {
  Door& d = openDoor();
  caller.after("", std::string(85, 'x') + "\x1B");
  LineInput(d);
  EXPECT_EQ(d.session.state, kStateEscape);
  EXPECT_EQ(d.session.input, std::string(79, 'x'));
  EXPECT_EQ(caller.wire(), std::string(79, 'x'));
}

TEST_F(DoorTest, LineInputEndsWithTheSessionAndLeaveIsFinal) {
  Door& d = openDoor();
  caller.hangUpAfter("");
  LineInput(d);
  EXPECT_EQ(d.session.state, kStateLeave);
  SetState(d.session, kStateStart);
  EXPECT_EQ(d.session.state, kStateLeave);
}

TEST_F(DoorTest, TextScreensSendWholeLinesOnly) {
  Door& d = openDoor();
  writeFile("three.txt", "ONE\r\n\r\nTWO\r\nTHREE");
  ShowTextScreen(d, "three.txt");
  // A last line without a line break is not shown.
  EXPECT_EQ(caller.wire(), "ONE\r\n\r\nTWO\r\n");

  // A screen that is not there, or cannot be read, ends at once.
  ShowTextScreen(d, "missing.txt");
  writeFile("broken.txt", "ONE\r\nTWO\r\n");
  io.failReads = true;
  ShowTextScreen(d, "broken.txt");
  io.failReads = false;
  EXPECT_EQ(caller.wire(), "ONE\r\n\r\nTWO\r\n");
}

TEST_F(DoorTest, TimeLeftLineWithFilesMarked) {
  Door& d = openDoor();
  d.session.timeLeftTicks = 32760;
  d.session.nextMarkSlot = 3;
  d.session.markedCountText = "2";
  d.session.markedBytes = 54000;
  d.session.transferRate = 400;
  TimeLeftLine(d);
  EXPECT_EQ(caller.wire(), "30 Minutes Left." + kLineEnd + "2 Files marked for download. (10 Max)" + kLineEnd +
                               "Est. Transmit time=2.2mins.");
}

}  // namespace
}  // namespace mv::test
