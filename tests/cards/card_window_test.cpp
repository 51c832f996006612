/*
 * Plays a user at a simulated machine: keys are queued first, then FillCard consumes them and
 * reports the button that ended the entry, while ShowCard draws without needing a key. The layout
 * carries the data both ways, so fields are set or read on it and compared with character cells on
 * the screen. One stack of card windows serves the whole test, so each card is closed before
 * another is opened.
 */
#include "cards/card_window.h"

#include <gtest/gtest.h>

#include "cards/layouts.h"
#include "platform/clock/clock.h"
#include "platform/machine/machine.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/test_backend.h"

namespace mv {
namespace {

struct CardWindowTest : ::testing::Test {
  vpc::ManualClock clock;
  vpc::Machine machine{clock};
  // The screen takes ownership through the unique_ptr; this pointer just lets the test queue keys.
  // It has to be declared before screen, because members are initialized in declaration order.
  vpc::TestScreenBackend* keys = new vpc::TestScreenBackend;
  vpc::Screen screen{machine, std::unique_ptr<vpc::ScreenBackend>(keys)};
  vpc::CardWindows windows{screen};
};

// mvfind's file search: the entry card is filled, then the found card is shown in its window.
TEST_F(CardWindowTest, CardWindowsFromTheLayouts) {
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
  // button still holds "go" from the first call, so the empty result below shows that Escape
  // resets it.
  FillCard(windows, entry, " Enter Filenaame ", button);
  EXPECT_EQ(button, "");
  CloseCard(windows);
  EXPECT_EQ(screen.windowDepth(), 0u);

  CardLayout master = CardLayout::Build(kMasterCardMvfind);
  master.SetText("filename", "README.TXT");
  master.SetText("size", "1234");
  master.SetText("catagory", "UTL");
  master.SetLong("filename_IDX", 502);
  ShowCard(windows, master, "");
  int col = master.WindowColumn(), row = master.WindowRow();
  EXPECT_EQ(screen.textAt(col, row, 12), "README.TXT  ");
  EXPECT_EQ(screen.textAt(col + 15, row, 4), "1234");
  EXPECT_EQ(screen.textAt(col + 34, row, 3), "UTL");
  EXPECT_EQ(screen.textAt(col, row + 4, 3), "502");
  master.SetText("filename", "OTHER.ZIP");
  ShowCard(windows, master, "");
  EXPECT_EQ(windows.depth(), 1u) << "the same card's window is redrawn, not opened again";
  // The new name is one letter shorter than README.TXT, so the first blank proves the old final T
  // was erased.
  EXPECT_EQ(screen.textAt(col, row, 12), "OTHER.ZIP   ");
  CloseCard(windows);

  // The menu card: four buttons side by side.
  CardLayout menu = CardLayout::Build(kFunctionCard);
  // Three steps right from the first button, "File search", reach the fourth.
  keys->pushKey(vpc::extendedKey(vpc::kScanRight));
  keys->pushKey(vpc::extendedKey(vpc::kScanRight));
  keys->pushKey(vpc::extendedKey(vpc::kScanRight));
  keys->pushKey(vpc::kKeyEnter);
  FillCard(windows, menu, "", button);
  EXPECT_EQ(button, "Exit");
}

}  // namespace
}  // namespace mv
