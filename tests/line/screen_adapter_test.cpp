/*
 * Drives ScreenAdapter through one long sequence and checks the results on the Screen beneath it
 * or in the reference arguments the calls fill. Keys enter through a test backend. The steps share
 * one screen and one adapter, so the order matters: graphics mode comes first, and the display
 * state at the end depends on the calls before it.
 */
#include "line/screen/screen_adapter.h"

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/machine/machine.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/test_backend.h"

namespace mv {
namespace {

struct ScreenAdapterTest : ::testing::Test {
  vpc::ManualClock clock;
  vpc::Machine machine{clock};
  // The screen owns the backend and deletes it; this pointer only lets the test push keys.
  vpc::TestScreenBackend* keys = new vpc::TestScreenBackend;
  vpc::Screen screen{machine, std::unique_ptr<vpc::ScreenBackend>(keys)};
  ScreenAdapter driver{screen};
};

TEST_F(ScreenAdapterTest, DriverOperationsInTheKitsCallingStyle) {
  driver.SetGraphicsMode();
  int16_t w, h, cols, rows, planes;
  driver.GetScreenSize(w, h, cols, rows, planes);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 400);
  EXPECT_EQ(cols, 80);
  EXPECT_EQ(rows, 25);
  uint16_t bytes = 0;
  driver.GetStripSize(0, 0, 639, 15, bytes);
  // Each plane needs 640 x 16 / 8 = 1280 bytes.
  EXPECT_EQ(bytes, 1280 * planes);

  driver.DrawTextBox(2, 3, 6, 2, "first line\rsecond\rthird");
  EXPECT_EQ(screen.textAt(2, 3, 6), "first ");
  EXPECT_EQ(screen.textAt(2, 4, 6), "second");
  // The box has two rows, so "third" is dropped.
  EXPECT_EQ(screen.textAt(2, 5, 6), "      ");
  driver.RepeatChar(0, 6, '-', 5);
  EXPECT_EQ(screen.textAt(0, 6, 6), "----- ");
  driver.DrawText(0, 7, nullptr);  // a null text draws nothing

  int16_t depth = 0;
  driver.OpenWindow(10, 10, 20, 5, " Enter Text ", depth);
  EXPECT_EQ(depth, 1);
  driver.CloseWindow();
  EXPECT_EQ(screen.windowDepth(), 0u);

  // Starting at -1 shows that a call without a key writes 0.
  int16_t scan = -1, ch = -1;
  driver.ReadKeyEvent(0, scan, ch);
  EXPECT_EQ(scan, 0);
  keys->pushKey(vpc::kKeyF1);
  driver.ReadKeyEvent(1, scan, ch);
  EXPECT_EQ(scan, 59);
  EXPECT_EQ(ch, 0);

  int16_t failure = 0, changed = 0;
  driver.SwitchDisplay(1);
  driver.SetCommandTail(" port 2 speed 2400");
  driver.RunChildProgram("dsz.com", failure);
  EXPECT_EQ(failure, 2) << "no program runner: file not found";
  driver.DisplayChanged(changed);
  EXPECT_EQ(changed, 1);
  driver.RestoreGraphics();
  driver.DisplayChanged(changed);
  EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace mv
