/*
 * Exercises ScreenAdapter, whose calls hand results back through reference arguments, and the card
 * windows on the same simulated screen. The first test goes through drawing, windows, keys and
 * running a child program, reading back text cells and the returned numbers. The second queues
 * keys before each FillCard, because the simulated keyboard has no one to type later, and checks
 * both the layout's fields and what ShowCard drew.
 */
#include "cards/screen_adapter.h"

#include <gtest/gtest.h>

#include "cards/layouts.h"
#include "platform/clock/clock.h"
#include "platform/machine/machine.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/test_backend.h"

namespace mv {
namespace {

struct ScreenAdapterTest : ::testing::Test {
  vpc::ManualClock clock;
  vpc::Machine machine{clock};
  // Owned by screen once that is constructed, so it must not be deleted here and is valid only
  // while screen lives.
  vpc::TestScreenBackend* keys = new vpc::TestScreenBackend;
  vpc::Screen screen{machine, std::unique_ptr<vpc::ScreenBackend>(keys)};
  ScreenAdapter driver{screen};
  vpc::CardWindows windows{screen};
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
  // The strip is 640 by 16 pixels: 640 / 8 = 80 bytes a row, times 16 rows, is 1280 for each
  // plane.
  EXPECT_EQ(bytes, 1280 * planes);

  // The box is 6 wide and 2 high. A carriage return starts a new row, "first line" is cut to 6
  // characters, and "third" has no row left, so row 5 stays blank.
  driver.DrawTextBox(2, 3, 6, 2, "first line\rsecond\rthird");
  EXPECT_EQ(screen.textAt(2, 3, 6), "first ");
  EXPECT_EQ(screen.textAt(2, 4, 6), "second");
  EXPECT_EQ(screen.textAt(2, 5, 6), "      ");
  driver.RepeatChar(0, 6, '-', 5);
  EXPECT_EQ(screen.textAt(0, 6, 6), "----- ");
  driver.DrawText(0, 7, nullptr);  // a null text draws nothing

  int16_t depth = 0;
  driver.OpenWindow(10, 10, 20, 5, " Enter Text ", depth);
  EXPECT_EQ(depth, 1);
  driver.CloseWindow();
  EXPECT_EQ(screen.windowDepth(), 0u);

  // Starting at -1 shows that the call really stores 0 when no key is waiting.
  int16_t scan = -1, ch = -1;
  driver.ReadKeyEvent(0, scan, ch);
  EXPECT_EQ(scan, 0);
  keys->pushKey(vpc::kKeyF1);
  driver.ReadKeyEvent(1, scan, ch);
  EXPECT_EQ(scan, 59);
  // F1 has no character, so just its scan code, 59, tells the key.
  EXPECT_EQ(ch, 0);

  int16_t failure = 0, changed = 0;
  driver.SwitchDisplay(1);
  driver.SetCommandTail(" port 2 speed 2400");
  driver.RunChildProgram("dsz.com", failure);
  EXPECT_EQ(failure, 2) << "no program runner: file not found";
  driver.DisplayChanged(changed);
  // The change is still reported after the failed run and is cleared by RestoreGraphics, not by
  // asking.
  EXPECT_EQ(changed, 1);
  driver.RestoreGraphics();
  driver.DisplayChanged(changed);
  EXPECT_EQ(changed, 0);
}

// mvfind's file search: the entry card is filled, then the found card is shown in its window.
TEST_F(ScreenAdapterTest, CardWindowsFromTheLayouts) {
  CardLayout entry = CardLayout::Build(kFileSearchCard);
  keys->typeText("readme.txt\r");
  std::string button;
  FillCard(windows, entry, " Enter Filenaame ", button);
  EXPECT_EQ(button, "go");
  std::string name;
  ASSERT_TRUE(entry.GetText("filename", name));
  EXPECT_EQ(name, "readme.txt");
  CloseCard(windows);

  keys->pushKey(vpc::kKeyEscape);
  FillCard(windows, entry, " Enter Filenaame ", button);
  // Escape leaves no button name, yet the card's window still has to be closed by the caller.
  EXPECT_EQ(button, "");
  CloseCard(windows);
  EXPECT_EQ(screen.windowDepth(), 0u);

  CardLayout master = CardLayout::Build(kMasterCardMvfind);
  master.SetText("filename", "README.TXT");
  master.SetText("size", "1234");
  master.SetText("catagory", "UTL");
  master.SetLong("filename_IDX", 502);
  ShowCard(windows, master, "");
  // Cells are checked relative to the layout's own window position, so the offsets 15, 34 and 4
  // hold wherever the card is placed.
  int col = master.WindowColumn(), row = master.WindowRow();
  EXPECT_EQ(screen.textAt(col, row, 12), "README.TXT  ");
  EXPECT_EQ(screen.textAt(col + 15, row, 4), "1234");
  EXPECT_EQ(screen.textAt(col + 34, row, 3), "UTL");
  EXPECT_EQ(screen.textAt(col, row + 4, 3), "502");
  master.SetText("filename", "OTHER.ZIP");
  ShowCard(windows, master, "");
  EXPECT_EQ(windows.depth(), 1u) << "the same card's window is redrawn, not opened again";
  EXPECT_EQ(screen.textAt(col, row, 12), "OTHER.ZIP   ");
  CloseCard(windows);

  // The menu card: four buttons side by side.
  CardLayout menu = CardLayout::Build(kFunctionCard);
  keys->pushKey(vpc::extendedKey(vpc::kScanRight));
  keys->pushKey(vpc::extendedKey(vpc::kScanRight));
  keys->pushKey(vpc::extendedKey(vpc::kScanRight));
  keys->pushKey(vpc::kKeyEnter);
  FillCard(windows, menu, "", button);
  EXPECT_EQ(button, "Exit");
}

}  // namespace
}  // namespace mv
