#include "line/terminal/show_local_text.h"

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/machine/machine.h"
#include "platform/screen/fonts.h"
#include "platform/screen/test_backend.h"

namespace mv {
namespace {

struct ShowLocalTextTest : ::testing::Test {
  vpc::ManualClock clock;
  vpc::Machine machine{clock};
  vpc::Screen screen{machine, std::make_unique<vpc::TestScreenBackend>()};
};

TEST_F(ShowLocalTextTest, FontFromByte19ClipToRightBottomThenWholeScreen) {
  vpc::FontRecord helv = vpc::fontRecord("Helv Normal 8");
  ASSERT_EQ(helv[19], vpc::findFont("Helv Normal 8")->number);
  // The location field: columns 5-25 of row 4.
  ShowLocalText(screen, helv, 4 * 16 + 15, 26 * 8 - 1, 4 * 16, 5 * 8, "User Location");
  EXPECT_EQ(screen.textAt(5, 4, 13), "User Location");
  EXPECT_EQ(screen.currentFont(), helv[19]);
  EXPECT_EQ(screen.clip(), vpc::kWholeScreenPx);

  // The clip runs from the screen's corner to (right, bottom): what passes the right edge is cut.
  ShowLocalText(screen, helv, 6 * 16 + 15, 8 * 8 - 1, 6 * 16, 3 * 8, "Data entry");
  EXPECT_EQ(screen.textAt(3, 6, 10), "Data      ");
  // Below the bottom edge nothing is drawn.
  ShowLocalText(screen, helv, 7 * 16 + 14, 639, 7 * 16, 0, "Cat search");
  EXPECT_EQ(screen.textAt(0, 7, 10), std::string(10, ' '));

  // A record too short to hold the font byte keeps the font; a null text draws nothing.
  ASSERT_TRUE(screen.selectFont(vpc::findFont("Helv Bold 10")->number));
  uint8_t shortRecord[4] = {'H', 'e', 'l', 'v'};
  ShowLocalText(screen, shortRecord, 399, 639, 0, 0, nullptr);
  EXPECT_EQ(screen.currentFont(), vpc::findFont("Helv Bold 10")->number);
  EXPECT_EQ(screen.rowText(0), std::string(80, ' '));
}

}  // namespace
}  // namespace mv
