/*
 * These tests drive a Screen and the parts built on it: text, windows, clips, fonts, keys, card
 * windows, the device error box and the end of a program. Most of them run on a test backend and a
 * hand-moved clock: a test queues keys, calls the screen or the run time, then reads cells back as
 * text or compares whole grids taken before and after. Later tests put real things behind the
 * screen: snapshot and control files, signals, pipes, and a forked child on a pseudo-terminal
 * whose parent plays the person at the keyboard. Keys must be queued or scheduled before a call
 * that waits for them.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock/clock.h"
#include "platform/machine/machine.h"
#include "platform/runtime/run_time.h"
#include "platform/charset/cp437.h"
#include "platform/screen/fonts.h"
#include "platform/screen/operator_signal.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/screen_factory.h"
#include "platform/screen/test_backend.h"
#include "platform/tick/tick.h"
#include "platform/pic/pic8259.h"

namespace vpc {
namespace {

namespace fs = std::filesystem;

// Members are built top to bottom and destroyed in reverse, and that order matters: machine refers
// to clock, and screen and rt refer to machine, so each must go before what it uses. keys does not
// own its backend; it points into the one the screen holds and is good only while the screen
// lives.
struct ScreenFixture : ::testing::Test {
  ManualClock clock;
  Machine machine{clock};
  TestScreenBackend* keys = nullptr;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<RunTime> rt;

  void SetUp() override {
    auto backend = std::make_unique<TestScreenBackend>();
    // The raw pointer has to be taken before the move on the next line, because the unique_ptr is
    // empty afterwards.
    keys = backend.get();
    screen = std::make_unique<Screen>(machine, std::move(backend));
    screen->startGraphics();
    rt = std::make_unique<RunTime>(machine, *screen);
  }
  // The two helpers take their coordinates in opposite order: at() wants column then row, like
  // textAt, while show() wants row then column, like designLine. So show(20, 30, ...) is read back
  // with at(30, 20, ...).
  std::string at(int column, int row, int length) { return screen->textAt(column, row, length); }
  void show(int row, int column, std::string_view text) { rt->display().showText(designLine(row, column), text); }
};

// The door's status panel and location display, drawn as the door draws them.
TEST_F(ScreenFixture, StatusPanelItemsLandOnTheirDesignCells) {
  // This text is planted on row 3 so that the blank row checked further down proves clearScreen
  // worked. No later text in that part of the test touches row 3.
  screen->textAt(0, 3, "left over from before");
  screen->clearScreen();
  rt->display().clearRegion(DesignRegion{{19, 0, 0}, {24, 0, 79}});
  show(20, 1, "JOHN Q CALLER");
  show(21, 2, "Security");
  show(21, 13, "10");
  show(20, 30, "SPRINGFIELD, IL");
  show(22, 2, "Speed");
  show(22, 12, "2400 baud");
  show(21, 26, "Time left");
  show(21, 39, "42 Minutes Left.");
  show(22, 26, "Port");
  show(22, 31, "COM2:");
  show(22, 47, "Door#");
  show(22, 54, "");
  show(21, 55, "Mem. left ");
  rt->display().showValue(designLine(21, 70), int32_t(412160));

  EXPECT_EQ(at(1, 20, 13), "JOHN Q CALLER");
  EXPECT_EQ(at(30, 20, 15), "SPRINGFIELD, IL");
  EXPECT_EQ(at(2, 21, 8), "Security");
  EXPECT_EQ(at(13, 21, 2), "10");
  EXPECT_EQ(at(26, 21, 9), "Time left");
  EXPECT_EQ(at(39, 21, 16), "42 Minutes Left.");
  EXPECT_EQ(at(55, 21, 10), "Mem. left ");
  EXPECT_EQ(at(70, 21, 6), "412160");
  EXPECT_EQ(at(2, 22, 5), "Speed");
  EXPECT_EQ(at(12, 22, 9), "2400 baud");
  EXPECT_EQ(at(26, 22, 4), "Port");
  EXPECT_EQ(at(31, 22, 5), "COM2:");
  EXPECT_EQ(at(47, 22, 12), "Door#       ");
  EXPECT_EQ(screen->rowText(3), std::string(80, ' '));

  // Location display: label and place in their boxes, in the font the door names.
  ASSERT_TRUE(screen->selectFont(fontRecord("Helv Normal 8")[kFontRecordNumberOffset]));
  // The region is a single row, columns 5 to 25 with both ends included, so 21 cells are open to
  // the text.
  auto showLocal = [&](int anchor, std::string_view text) {
    rt->display().showText(DesignRegion{{anchor, 0, 5}, {anchor, 0, 25}}, text);
  };
  showLocal(1, "User Location");
  showLocal(4, "Text search");
  showLocal(4, "Main menu");
  EXPECT_EQ(at(5, 1, 13), "User Location");
  // No clearing of its own: a shorter text leaves the end of a longer one, as the door expects.
  EXPECT_EQ(at(5, 4, 11), "Main menuch");
  // The pixel box follows from cells 8 wide and 16 high: column 5 starts at 40, row 4 at 64,
  // column 25 ends at 26 * 8 - 1 = 207 and row 4 ends at 79. The next check shows that the clip
  // used for a region does not outlive the drawing.
  EXPECT_EQ(rt->display().regionPixels(), (PixelRect{40, 64, 26 * 8 - 1, 79}));
  EXPECT_EQ(screen->clip(), kWholeScreenPx);
  rt->display().clearRegion(DesignRegion{{2, 0, 5}, {4, 0, 25}});
  EXPECT_EQ(at(5, 4, 21), std::string(21, ' '));
  EXPECT_EQ(at(5, 1, 13), "User Location");
  // The region takes 21 characters, up to "wi". Reading 22 cells also covers column 26, just
  // outside, which must still be blank.
  showLocal(4, "[C] [M] ESC prompt with more than fits");
  EXPECT_EQ(at(5, 4, 22), "[C] [M] ESC prompt wi ") << "cut at the region's right edge";

  // Lookup status texts carry trailing blanks so a shorter one covers a longer one.
  show(11, 9, "write error occured");
  // The text is 15 characters with its blanks, the earlier one 19, so the last four, "ured", stay
  // on the screen.
  show(11, 9, "disk full      ");
  EXPECT_EQ(at(9, 11, 19), "disk full      ured");
}

TEST_F(ScreenFixture, WindowsAndBoxesRestoreWhatTheyCoverInStackOrder) {
  screen->textAt(0, 5, "0123456789abcdefghij");
  CellGrid before = screen->cells();
  // The return value is the new depth of the window stack, with 0 for a refusal. The rectangle
  // includes the frame: columns 2 to 13 and rows 4 to 7, which leaves ten cells between the
  // corners for a title of twelve.
  ASSERT_EQ(screen->openWindow(CellRect{2, 4, 12, 4}, " Enter Text "), 1);
  EXPECT_EQ(screen->cells().at(2, 4).ch, kBoxDoubleTopLeft);
  EXPECT_EQ(screen->cells().at(13, 7).ch, kBoxDoubleBottomRight);
  EXPECT_EQ(at(2, 4, 12), "\xC9 Enter Tex\xBB") << "title cut between the corners";
  EXPECT_EQ(at(3, 5, 10), std::string(10, ' '));
  EXPECT_EQ(at(0, 5, 3), "01\xBA");
  CellGrid withWindow = screen->cells();

  // The box spans columns 10 to 15 and rows 6 to 8, so it overlaps the window's lower right corner
  // at (13, 7). Closing it must bring back the window's cells and not the text below them, which
  // works only when the last one opened is closed first.
  ASSERT_EQ(screen->openBox(CellRect{10, 6, 6, 3}), 2);
  EXPECT_EQ(screen->cells().at(10, 6).ch, kBoxSingleTopLeft);
  EXPECT_EQ(screen->cells().at(15, 8).ch, kBoxSingleBottomRight);
  EXPECT_TRUE(screen->closeWindow());
  EXPECT_EQ(screen->cells(), withWindow);
  EXPECT_TRUE(screen->closeWindow());
  EXPECT_EQ(screen->cells(), before);
  EXPECT_FALSE(screen->closeWindow());

  // A refused open leaves nothing on the stack: the next successful open returns depth 1 again,
  // and a single close is enough.
  EXPECT_EQ(screen->openWindow(CellRect{5, 5, 1, 5}, "x"), 0) << "too narrow for a frame";
  EXPECT_EQ(screen->openWindow(CellRect{85, 5, 10, 5}, "x"), 0) << "off the screen";
  // Partly off the screen: drawn where it can be, and still restored.
  ASSERT_EQ(screen->openWindow(CellRect{75, 22, 10, 5}, "edge"), 1);
  EXPECT_TRUE(screen->closeWindow());
  EXPECT_EQ(screen->cells(), before);
  // Sizes from a program's 16-bit variables, far beyond the screen: only the screen is touched.
  ASSERT_EQ(screen->openWindow(CellRect{-100, -100, 32767, 32767}, "huge"), 1);
  EXPECT_EQ(at(0, 5, 3), "   ");
  // The fill is drawn after the window opened, yet the close removes it too, because what comes
  // back is the cells as they were at the opening.
  screen->fill(CellRect{-5, -5, 32767, 32767}, '#', kAttrNormal);
  EXPECT_EQ(at(79, 24, 1), "#");
  EXPECT_TRUE(screen->closeWindow());
  EXPECT_EQ(screen->cells(), before);
  // The rectangle is cut to the 640 by 400 screen before its size is worked out, giving 80 bytes a
  // line times 400 lines for each plane, not a product of the huge sides.
  EXPECT_EQ(Screen::stripBytes(PixelRect{-1000, -1000, 32767, 32767}), size_t(640 / 8 * 400 * kBitPlanes));
}

TEST_F(ScreenFixture, ClipRectangleKeepsWholeGlyphsOnly) {
  // Pixels 16 to 39 are exactly columns 2, 3 and 4, so only C, D and E of the seven letters get
  // through.
  screen->setClip(PixelRect{16, 0, 16 + 3 * 8 - 1, 399});
  screen->textAt(0, 2, "ABCDEFG");
  EXPECT_EQ(at(0, 2, 7), "  CDE  ");
  // A glyph half inside the clip is not drawn.
  screen->setClip(PixelRect{0, 0, 8 * 4 + 3, 399});
  screen->textAtPixel(0, 48, "wxyz!");
  EXPECT_EQ(at(0, 3, 5), "wxyz ");
  screen->fill(CellRect{0, 4, 10, 1}, '#', kAttrNormal);
  EXPECT_EQ(at(0, 4, 10), "####      ");
  screen->resetClip();
  screen->textAt(0, 5, "ABCDEFG");
  EXPECT_EQ(at(0, 5, 7), "ABCDEFG");

  // Fonts: a bold face draws bright; an unknown number keeps the current font.
  ASSERT_TRUE(screen->selectFont(fontRecord("helv bold 10")[kFontRecordNumberOffset]));
  screen->textAt(3, 7, "Data entry");
  EXPECT_EQ(screen->cells().at(3, 7).attr & kAttrBright, kAttrBright);
  // A refused selection must leave the font in use alone. The lookup by name ignores case, as the
  // two spellings of the bold face show, and a name that is not found gives a record whose number
  // is 0.
  EXPECT_FALSE(screen->selectFont(200));
  EXPECT_EQ(screen->currentFont(), findFont("Helv Bold 10")->number);
  EXPECT_EQ(fontRecord("no such font")[kFontRecordNumberOffset], 0);
}

TEST_F(ScreenFixture, StatusStripSavesAndRestoresThroughMachineMemory) {
  const PixelRect strip{0, 0, 639, 15};
  // The strip is 80 bytes wide and 16 lines high, so 1280 bytes for each plane. A buffer in
  // machine memory must have room for this many bytes times the number of planes.
  EXPECT_EQ(Screen::stripBytes(strip), 1280u * kBitPlanes);
  screen->textAt(0, 0, "JOHN Q CALLER    Main menu");
  screen->textAt(0, 1, "second row");
  CellGrid before = screen->cells();
  FarPtr buffer{0x2000, 0};
  screen->saveStripTo(strip, buffer);
  screen->clearScreen();
  EXPECT_TRUE(screen->restoreStripFrom(strip, buffer));
  EXPECT_EQ(screen->rowText(0), before.rowText(0));
  EXPECT_EQ(screen->rowText(1), std::string(80, ' ')) << "only the strip comes back";

  std::vector<uint8_t> saved = screen->saveStrip(strip);
  // One byte short is enough to have the restore refused, and refused before anything is drawn:
  // row 0 is still blank afterwards. A strip wholly to the right of pixel 639 has nothing to save
  // and gives an empty vector.
  std::vector<uint8_t> truncated(saved.begin(), saved.end() - 1);
  screen->clearScreen();
  EXPECT_FALSE(screen->restoreStrip(strip, truncated));
  EXPECT_EQ(screen->rowText(0), std::string(80, ' '));
  EXPECT_TRUE(screen->saveStrip(PixelRect{700, 0, 800, 15}).empty());
}

TEST(AnchorFrames, DesignRowsSpreadOverTheCurrentFrame) {
  AnchorFrames f;
  // With no width given, a design line runs to the frame's right edge: 80 columns less the
  // starting column 1 leaves 79.
  EXPECT_EQ(f.cellsOf(designLine(20, 1)), (CellRect{1, 20, 79, 1}));
  EXPECT_EQ(f.cellsOf(designLine(13, 36, 10)), (CellRect{36, 13, 10, 1}));
  EXPECT_EQ(f.pixelsOf(DesignRegion{{1, 0, 5}, {1, 0, 25}}), (PixelRect{40, 16, 26 * 8 - 1, 31}));

  f.push(CellRect{10, 5, 40, 10});
  struct Case {
    DesignCorner corner;
    CellPos cell;
  };
  // The 25 design rows are scaled onto the frame's 10 and rounded down, then the offset is added
  // unscaled: anchor 12 gives 12 * 10 / 25 = 4, so row 5 + 4 = 9, and offset -1 makes it 8. Anchor
  // 25 names the row just below the frame, and a larger one such as 40 is held there. Columns are
  // not scaled, only moved by the frame's left edge.
  const Case cases[] = {
      {{0, 0, 0}, {10, 5}},   {{12, 0, 3}, {13, 9}},   {{24, 0, 0}, {10, 14}},
      {{25, 0, 0}, {10, 15}}, {{12, -1, 0}, {10, 8}},  {{40, 0, 0}, {10, 15}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.cellOf(c.corner), c.cell) << "anchor " << c.corner.anchorRow << " offset " << c.corner.rowOffset;
  EXPECT_EQ(f.cellsOf(designLine(0, 2)), (CellRect{12, 5, 38, 1})) << "to the frame's right edge";
  // The newest frame alone counts: row 12 becomes 12 * 50 / 25 = 24, not a place inside the frame
  // pushed before it. The base frame cannot be popped, so the third pop fails and row 12 maps to
  // 12 again.
  f.push(CellRect{0, 0, 80, 50});
  EXPECT_EQ(f.rowOf(12), 24);
  EXPECT_TRUE(f.pop());
  EXPECT_TRUE(f.pop());
  EXPECT_FALSE(f.pop());
  EXPECT_EQ(f.rowOf(12), 12);
}

TEST_F(ScreenFixture, KeyQueueScanCodesAndWaits) {
  EXPECT_TRUE(screen->readKey(false).none());
  EXPECT_TRUE(screen->readKey(true).none()) << "an empty test queue ends a wait instead of hanging";
  keys->pushKey(kKeyF1);
  keys->pushKey(kKeyEscape);
  // Letters in either case share a scan code and differ only in the character, so 'a' and 'A' both
  // come as 30. Function keys carry character 0, which is why both halves of the event are
  // compared.
  keys->typeText("aA1\r");
  EXPECT_EQ(rt->nextKey(false), (KeyEvent{59, 0}));
  EXPECT_EQ(rt->nextKey(false), (KeyEvent{1, 27}));
  EXPECT_EQ(rt->nextKey(false), (KeyEvent{30, 'a'}));
  EXPECT_EQ(rt->nextKey(false), (KeyEvent{30, 'A'}));
  EXPECT_EQ(rt->nextKey(false), (KeyEvent{2, '1'}));
  EXPECT_EQ(rt->nextKey(false), (KeyEvent{28, 13}));
  EXPECT_TRUE(rt->nextKey(false).none());

  // A key that comes later: the wait runs the machine, whose idle point moves the clock to it.
  uint64_t start = clock.nowMicros();
  // The key falls due two seconds ahead on a clock that stands still by itself. A read without
  // waiting therefore finds nothing, and only the waiting read can reach it.
  keys->scheduleKey(start + 2'000'000, kKeyF1);
  EXPECT_TRUE(rt->nextKey(false).none());
  EXPECT_EQ(rt->nextKey(true), kKeyF1);
  EXPECT_GE(clock.nowMicros(), start + 2'000'000);

  EXPECT_EQ(keyByName("f10"), (KeyEvent{68, 0}));
  EXPECT_EQ(keyByName("Esc"), kKeyEscape);
  // A number too long for an int must come back as no key instead of overflowing into some other
  // one.
  EXPECT_FALSE(keyByName("f99999999999").has_value());
}

TEST_F(ScreenFixture, PauseRunsOnTheMachineClockWithTicksGoingOn) {
  PicPair pic{machine};
  TickGenerator ticks{machine, pic};
  // A set bit in the master 8259's mask register holds its line back. Clearing bit 0 alone lets
  // the timer's IRQ 0 through and leaves the other lines as they were.
  machine.out8(kMasterData, uint8_t(machine.in8(kMasterData) & ~0x01));
  uint64_t start = clock.nowMicros();
  uint64_t raised = ticks.ticksRaised();
  rt->waitMillis(5000);
  EXPECT_GE(clock.nowMicros(), start + 5'000'000);
  EXPECT_LT(clock.nowMicros(), start + 5'000'000 + 60'000);
  // The PC timer ticks about 18.2 times a second, so five seconds make 91 ticks. The margin of one
  // covers where in a tick the pause began.
  EXPECT_NEAR(double(ticks.ticksRaised() - raised), 91.0, 1.0);
  // Idle detection off: the pause still ends.
  machine.setIdleDetection(false);
  start = clock.nowMicros();
  screen->pause(250);
  EXPECT_GE(clock.nowMicros(), start + 250'000);
  screen->beep(3000, 2);
  EXPECT_EQ(keys->beeps(), (std::vector<TestScreenBackend::Beep>{{3000, 2}}));
}

TEST_F(ScreenFixture, ChildProgramDisplaySwitchKeepsTheScreen) {
  screen->textAt(0, 0, "status strip");
  CellGrid before = screen->cells();
  EXPECT_EQ(screen->runChild("dsz.com"), kChildNotFound) << "no runner wired";
  std::string ranName, ranTail;
  screen->setChildRunner([&](std::string_view name, std::string_view tail) {
    ranName = std::string(name);
    ranTail = std::string(tail);
    return uint16_t(0);
  });
  // The order here is the one a caller follows: switch the display, set the command tail, run the
  // child, restore the graphics. The tail set beforehand reaches the runner unchanged, with its
  // leading blank and double blanks, and the restore must bring back the cells as they were before
  // the switch.
  screen->switchForChild(1);
  EXPECT_TRUE(screen->displayChanged());
  EXPECT_EQ(keys->childSwitches(), 1);
  screen->setCommandTail(" port 2 speed 2400 handshake both  sz @C:\\files.txm");
  EXPECT_EQ(screen->runChild("dsz.com"), 0);
  EXPECT_EQ(ranName, "dsz.com");
  EXPECT_EQ(ranTail, " port 2 speed 2400 handshake both  sz @C:\\files.txm");
  screen->restoreGraphics();
  EXPECT_FALSE(screen->displayChanged());
  EXPECT_EQ(keys->childRestores(), 1);
  EXPECT_EQ(screen->cells(), before);
}

// mvfind's entry card: type a name, Enter presses the card's only button.
TEST_F(ScreenFixture, CardWindowFilledFromQueuedKeys) {
  CardWindowSpec card{" Enter Filenaame ", CellRect{14, 10, 20, 3},
                      {{"filename", CardFieldKind::kText, 0, 0, 13, 1, ""},
                       {"go", CardFieldKind::kButton, 6, 1, 6, 2, ""}}};
  CellGrid before = screen->cells();
  // The backspace takes off the extra t and leaves ten characters. The field is 13 wide, so only
  // "-an" of the next text fits and the rest is dropped, while the Enter at its end still reaches
  // the card.
  keys->typeText("readme.txtt");
  keys->pushKey(keyForChar(kCharBackspace));
  keys->typeText("-and-more\r");
  CardResult r = rt->cards().fill(card);
  EXPECT_EQ(r.end, CardEnd::kButton);
  EXPECT_EQ(r.button, "go");
  EXPECT_EQ(card.fields[0].value, "readme.txt-an") << "cut at the field's width";
  // The title is on row 9 although the card's rectangle starts at row 10: the rectangle is the
  // inside of the card and the frame lies around it. Field positions count from that inside
  // corner, so the button at (6, 1) shows up at column 20, row 11.
  EXPECT_EQ(at(14, 9, 20).substr(1, 17), " Enter Filenaame ");
  EXPECT_EQ(at(14, 10, 13), "readme.txt-an");
  EXPECT_EQ(at(20, 11, 6), " <go> ");
  EXPECT_TRUE(rt->cards().close());
  EXPECT_EQ(screen->cells(), before);

  // Escape ends it; so does a queue that runs dry.
  keys->typeText("x");
  keys->pushKey(kKeyEscape);
  EXPECT_EQ(rt->cards().fill(card).end, CardEnd::kEscape);
  EXPECT_EQ(rt->cards().fill(card).end, CardEnd::kEscape);
  rt->cards().close();

  // The menu card: buttons side by side, Tab moves between them.
  CardWindowSpec menu{" ", CellRect{10, 3, 60, 2},
                      {{"File search", CardFieldKind::kButton, 0, 0, 13, 2, ""},
                       {"Text search", CardFieldKind::kButton, 14, 0, 13, 2, ""},
                       {"Cat. search", CardFieldKind::kButton, 28, 0, 13, 2, ""},
                       {"Exit", CardFieldKind::kButton, 42, 0, 8, 2, ""}}};
  // The first button has the focus at the start. Tab moves to "Text search", Right to "Cat.
  // search", and Enter presses that one.
  keys->pushKey(keyForChar(kCharTab));
  keys->pushKey(extendedKey(kScanRight));
  keys->pushKey(kKeyEnter);
  r = rt->cards().fill(menu);
  EXPECT_EQ(r.button, "Cat. search");
  rt->cards().close();
}

// A terminal's form editor gets the keys the screen holds: those typed before the form came up
// first, then those that reach the screen while it waits (a stop signal's Escape).
TEST(CardWindowForm, KeysOnTheScreenReachTheFormEditor) {
  // The editor takes keys from the front of typedAhead and calls idle when there are none, so idle
  // must add new keys to this same form while edit is still running. The count of turns ends the
  // loop if that never happens, so that a failure shows up as a failed check and not as a hang.
  struct WaitingEditor : FormEditor {
    std::vector<KeyEvent> seen;
    FormOutcome edit(FormRequest& form, const std::function<void()>& idle) override {
      for (int waits = 0;; ++waits) {
        if (form.typedAhead.empty()) {
          if (waits > 1000000) return {};  // the key never came
          idle();
          continue;
        }
        seen.push_back(form.typedAhead.front());
        form.typedAhead.pop_front();
        if (seen.back() == kKeyEscape) return {};
      }
    }
  };
  struct FormScreen : TestScreenBackend {
    WaitingEditor editor;
    FormEditor* formEditor() override { return &editor; }
  };
  ManualClock clock;
  Machine machine{clock};
  // The screen takes ownership on the next line. The raw pointer is kept to queue keys and to read
  // what the editor saw, so it must not be used once the screen is gone.
  auto* backend = new FormScreen;
  Screen screen{machine, std::unique_ptr<ScreenBackend>(backend)};
  CardWindows cards{screen};
  CardWindowSpec card{" Enter Text ", CellRect{10, 10, 20, 3}, {{"search text", CardFieldKind::kText, 0, 0, 14, 1, ""}}};
  backend->typeText("ab");
  ASSERT_TRUE(screen.keyWaiting());
  backend->scheduleKey(clock.nowMicros() + 1000000, kKeyEscape);
  EXPECT_EQ(cards.fill(card).end, CardEnd::kEscape);
  // This is the check that tells success from giving up: the editor returns the same empty outcome
  // in both cases, and fill reports kEscape for it.
  EXPECT_EQ(backend->editor.seen, (std::vector<KeyEvent>{keyForChar('a'), keyForChar('b'), kKeyEscape}));
}

TEST_F(ScreenFixture, DeviceErrorBoxChoices) {
  screen->textAt(20, 12, "under the box");
  CellGrid before = screen->cells();
  struct Case {
    bool retryable;
    std::vector<KeyEvent> keys;
    DeviceErrorChoice choice;
  };
  // Enter takes the first button, and a letter picks the button it belongs to. Escape and an empty
  // queue count as Continue, so a wait nobody answers does not retry for ever. Without a retry
  // there is only Cancel: 't' then matches nothing, and the Enter after it decides.
  const Case cases[] = {
      {true, {kKeyEnter}, DeviceErrorChoice::kTryAgain},
      {true, {extendedKey(kScanRight), kKeyEnter}, DeviceErrorChoice::kContinue},
      {true, {keyForChar('c')}, DeviceErrorChoice::kContinue},
      {true, {kKeyEscape}, DeviceErrorChoice::kContinue},
      {true, {}, DeviceErrorChoice::kContinue},
      {false, {kKeyEnter}, DeviceErrorChoice::kCancel},
      {false, {keyForChar('t'), kKeyEnter}, DeviceErrorChoice::kCancel},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    for (KeyEvent k : cases[i].keys) keys->pushKey(k);
    EXPECT_EQ(rt->deviceErrors().ask({"Drive C: is not ready", cases[i].retryable}), cases[i].choice) << "case " << i;
    EXPECT_EQ(screen->cells(), before) << "case " << i;
    // Keys a case did not use up are thrown away here, or they would answer the next case's
    // question.
    while (!screen->readKey(false).none()) {}
  }
  // The box shows its message and buttons while it waits.
  keys->scheduleKey(clock.nowMicros() + 1000, kKeyEnter);
  bool sawBox = false;
  keys->setHasOperator(true);
  machine.setIdleDetection(true);
  std::string message = "Drive A: write protected";
  // Look at the screen from inside the wait: the key arrives at the machine's idle point.
  struct Peek : Attachment {
    Screen* s;
    bool* saw;
    std::string msg;
    void update(uint64_t) override {
      if (s->rowText(11).find(msg) != std::string::npos && s->rowText(13).find("Try Again") != std::string::npos)
        *saw = true;
    }
  } peek;
  peek.s = screen.get();
  peek.saw = &sawBox;
  peek.msg = message;
  machine.addAttachment(peek);
  EXPECT_TRUE(rt->deviceErrors().retry({message, true}));
  // peek is a local that dies before the fixture's machine, so it has to be taken off the
  // machine's list before the test ends.
  machine.removeAttachment(peek);
  EXPECT_TRUE(sawBox);

  // As the DOS layer's critical-error handler: the error's own description is the message.
  CriticalError full{DosOperation::kWrite, "C:\\MARVOTH.LOG", "/srv/door/marvoth.log", ENOSPC,
                     DosError::kWriteFault, true};
  // The same object is used here through the DOS layer's interface: Try Again becomes kRetry, and
  // both Continue and Cancel become kFail.
  CriticalErrorHandler& handler = rt->deviceErrors();
  keys->pushKey(kKeyEnter);
  EXPECT_EQ(handler.onCriticalError(full), CriticalAction::kRetry);
  keys->pushKey(keyForChar('c'));
  EXPECT_EQ(handler.onCriticalError(full), CriticalAction::kFail);
  full.canRetry = false;
  keys->pushKey(kKeyEnter);
  EXPECT_EQ(handler.onCriticalError(full), CriticalAction::kFail);

  std::string longMessage(50, 'x');
  longMessage += " then a path that runs on past the edge of the screen C:\\A\\B\\C";
  // The last blank that leaves at most 74 characters before it stands after "runs", at index 72.
  // The blank at the break belongs to neither line, so joining the two with one blank gives the
  // message back. The run of 400 letters has no blank and would need six lines of 74, so it is cut
  // off at the limit of four.
  auto lines = DeviceErrorBox::wrap(longMessage, 74, 4);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(longMessage[lines[0].size()], ' ') << "broken at a blank";
  EXPECT_LE(lines[0].size(), 74u);
  EXPECT_EQ(lines[0] + " " + lines[1], longMessage);
  EXPECT_EQ(DeviceErrorBox::wrap(std::string(400, 'y'), 74, 4).size(), 4u);

  keys->setHasOperator(false);
  keys->pushKey(kKeyEnter);
  EXPECT_EQ(rt->deviceErrors().ask({"Drive C: is not ready", true}), DeviceErrorChoice::kContinue)
      << "no operator: the call fails at once";
  EXPECT_EQ(rt->nextKey(false), kKeyEnter) << "and no key was taken";
}

TEST_F(ScreenFixture, ProgramEndRunsHooksRestoresVectorsAndResetsDisplay) {
  FarPtr original = machine.getVector(0x1C);
  machine.setVector(0x1C, machine.registerHandler("timers", [](Regs&) {}));
  std::vector<std::string> order;
  // The vectors are remembered at this point. The timer vector 0x1C was set before and so survives
  // finish, while 0x14, set one line later, is undone and points at the plain iret again.
  ProgramEnd end{machine, screen.get()};
  machine.setVector(0x14, machine.registerHandler("serial", [](Regs&) {}));
  FarPtr timers = machine.getVector(0x1C);
  end.atEnd("free memory", [&] { order.push_back("free memory"); });
  end.atEnd("close file", [&] { order.push_back("close file"); });
  screen->openWindow(CellRect{0, 0, 10, 5}, "t");
  // Hooks run last in, first out, so the file is closed before the memory is freed. A second
  // finish must be harmless: it returns 0 again and runs no hook twice.
  EXPECT_EQ(end.finish(), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"close file", "free memory"}));
  EXPECT_EQ(machine.getVector(0x1C), timers) << "vectors as they were when the program started";
  EXPECT_NE(machine.getVector(0x1C), original);
  EXPECT_EQ(machine.routineName(machine.getVector(0x14)), "iret");
  EXPECT_EQ(screen->windowDepth(), 0u);
  EXPECT_EQ(screen->rowText(0), std::string(80, ' '));
  EXPECT_EQ(end.finish(), 0);
  EXPECT_EQ(order.size(), 2u);
}

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the finished name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/mv_screen_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HeadlessScreen, SnapshotFileAndOperatorKeys) {
  TempDir dir;
  ManualClock clock;
  Machine machine{clock};
  HeadlessOptions o;
  o.snapshotPath = (dir.path / "screen.txt").string();
  o.controlPath = (dir.path / "keys").string();
  // With both intervals at zero, each flush writes the file and each read looks at the control
  // file. The manual clock stands still here, so a longer interval might never run out.
  o.snapshotMillis = 0;
  o.controlMillis = 0;
  Screen screen{machine, std::make_unique<HeadlessBackend>(o)};
  screen.openWindow(CellRect{0, 0, 12, 3}, "Menu");
  screen.textAt(1, 1, "Main menu");
  screen.flush();
  std::string snap = slurp(o.snapshotPath);
  std::vector<std::string> lines;
  std::stringstream ss(snap);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  // Each screen row becomes one line of UTF-8 with its trailing blanks cut off, so an empty screen
  // is exactly 25 newlines.
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "╔═══Menu═══╗");
  EXPECT_EQ(lines[1], "║Main menu ║");
  EXPECT_EQ(lines[24], "");
  EXPECT_FALSE(fs::exists(o.snapshotPath + ".tmp"));
  screen.closeWindow();
  screen.flush();
  EXPECT_EQ(slurp(o.snapshotPath), std::string(25, '\n'));

  EXPECT_TRUE(screen.readKey(false).none()) << "no control file yet";
  // A control line is either a key's name or text typed character by character, so "F1" is one key
  // and "ab" is two. The temporary stream closes at the end of the statement, which puts the bytes
  // in the file before the next read.
  std::ofstream(o.controlPath) << "F1\nab\nEs";
  EXPECT_EQ(screen.readKey(false), kKeyF1);
  EXPECT_EQ(screen.readKey(false), (KeyEvent{30, 'a'}));
  EXPECT_EQ(screen.readKey(false), (KeyEvent{48, 'b'}));
  EXPECT_TRUE(screen.readKey(false).none()) << "half a line waits for its end";
  std::ofstream(o.controlPath, std::ios::app) << "c\n";
  EXPECT_EQ(screen.readKey(false), kKeyEscape);
  // Ten bytes had been read by now and the new file has six. The reader has to notice that the
  // file shrank and begin again at its start, or it would wait for bytes beyond the end.
  std::ofstream(o.controlPath, std::ios::trunc) << "enter\n";
  EXPECT_EQ(screen.readKey(false), kKeyEnter) << "an emptied file starts over";

  // SIGUSR1 is the operator's F1, even while a wait sleeps.
  raise(kOperatorF1Signal);
  EXPECT_EQ(screen.readKey(true), kKeyF1);
  EXPECT_FALSE(screen.backend().hasOperator());
}

TEST(OperatorSignalTest, MoreSignalsMayPressF1) {
  // Further signals are named before the OperatorSignal is built, which is when the handlers go
  // in. With no key given, the signal presses F1.
  OperatorSignal::alsoOn(SIGTERM);
  OperatorSignal signal;
  ASSERT_TRUE(signal.installed());
  raise(SIGTERM);
  raise(kOperatorF1Signal);
  EXPECT_EQ(signal.takePresses(), 2);
}

TEST(OperatorSignalTest, EachSignalPressesItsOwnKey) {
  OperatorSignal::alsoOn(SIGINT, kKeyEscape);
  OperatorSignal signal;
  ASSERT_TRUE(signal.installed());
  raise(SIGINT);
  raise(kOperatorF1Signal);
  raise(SIGINT);
  std::deque<KeyEvent> keys;
  signal.takeKeys(keys);
  // Presses are kept one by one in the order they arrived: the two SIGINTs are not merged, and the
  // F1 stays between them.
  EXPECT_EQ(keys, (std::deque<KeyEvent>{kKeyEscape, kKeyF1, kKeyEscape}));
}

TEST(ScreenActivity, RedrawingWhatIsThereIsNotWork) {
  ManualClock clock;
  Machine machine{clock};
  Screen screen{machine, std::make_unique<TestScreenBackend>()};
  // A status text redrawn in a polling loop: the machine notices the spin and sleeps.
  screen.textAt(5, 4, "Main menu");
  uint64_t sleeps = machine.stats().sleeps;
  for (int i = 0; i < 2000; ++i) screen.textAt(5, 4, "Main menu");
  EXPECT_GT(machine.stats().sleeps, sleeps);
  // Texts that change the cells are drawing: no sleep.
  sleeps = machine.stats().sleeps;
  // The first pass writes "Data entry" over "Main menu", and the texts then take turns, so every
  // pass changes some cell.
  for (int i = 0; i < 2000; ++i) screen.textAt(5, 4, i % 2 ? "Main menu" : "Data entry");
  EXPECT_EQ(machine.stats().sleeps, sleeps);
}

TEST(ScreenFactory, ConsoleFallsBackToHeadlessAndSaysWhy) {
  ManualClock clock;
  Machine machine{clock};
  // Both results are copied into strings because the screen is destroyed when the lambda returns.
  // The operator signals are switched off so that these short-lived screens leave the process's
  // signal handlers alone.
  auto openWith = [&](int fd, std::vector<int> callerFds) {
    ScreenOptions o;
    o.console.fd = fd;
    o.console.callerLineFds = std::move(callerFds);
    o.console.operatorSignal = false;
    o.headless.operatorSignal = false;
    std::ostringstream diag;
    auto s = openScreen(machine, o, diag);
    return std::make_pair(std::string(s->backend().name()), diag.str());
  };
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  auto [kind, why] = openWith(p[1], {});
  EXPECT_EQ(kind, "headless");
  EXPECT_NE(why.find("not a terminal"), std::string::npos) << why;
  EXPECT_NE(why.find("running headless"), std::string::npos) << why;
  close(p[0]);
  close(p[1]);

  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The copy has another descriptor number but is the same terminal, so comparing numbers would
  // not be enough to recognise the caller's line.
  int callerFd = dup(slave);
  std::tie(kind, why) = openWith(slave, {callerFd});
  EXPECT_EQ(kind, "headless");
  EXPECT_NE(why.find("caller's line"), std::string::npos) << why;

  const char* saved = getenv("TERM");
  // The value is copied at once, because the setenv below may invalidate the pointer getenv
  // returned. If TERM was not set to begin with, the unsetenv further down already leaves it that
  // way.
  std::string savedTerm = saved ? saved : "";
  setenv("TERM", "no-such-terminal-type", 1);
  std::tie(kind, why) = openWith(slave, {});
  EXPECT_EQ(kind, "headless");
  EXPECT_NE(why.find("not usable"), std::string::npos) << why;
  unsetenv("TERM");
  std::tie(kind, why) = openWith(slave, {});
  EXPECT_NE(why.find("TERM is not set"), std::string::npos) << why;
  if (saved) setenv("TERM", savedTerm.c_str(), 1);
  close(callerFd);
  close(slave);
  close(master);

  ScreenKind k;
  EXPECT_TRUE(parseScreenKind("headless", k));
  EXPECT_EQ(k, ScreenKind::kHeadless);
  EXPECT_FALSE(parseScreenKind("vga", k));
}

TEST(Cp437, RoundTripsThroughUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(char(b));
  EXPECT_EQ(utf8ToCp437(cp437ToUtf8(all)), all);
  EXPECT_EQ(cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
  // 0xFF can never occur in UTF-8 and becomes one question mark. 0xE2 0x82 is the start of a
  // three-byte character whose last byte is missing, and the two together become the second.
  EXPECT_EQ(utf8ToCp437("\xFF\xE2\x82"), "??");
}

TEST(ConsoleScreen, RowsSpreadOverTallerTerminals) {
  struct Case {
    int lines;
    std::vector<std::pair<int, int>> rowToLine;
  };
  // On a terminal of 25 lines or more, a row goes to row * lines / 25, rounded down: with 40
  // lines, row 13 gives 20.8 and lands on 20, and row 24 gives 38.4 and lands on 38. A shorter
  // terminal gets no squeezing, so row 24 keeps its number and falls off the bottom.
  const Case cases[] = {
      {25, {{0, 0}, {12, 12}, {24, 24}}},
      {20, {{0, 0}, {19, 19}, {24, 24}}},  // a short terminal shows what fits
      {50, {{0, 0}, {1, 2}, {24, 48}}},
      {40, {{0, 0}, {13, 20}, {24, 38}}},
  };
  for (const Case& c : cases) {
    std::vector<int> map = spreadRows(c.lines);
    for (auto [row, line] : c.rowToLine) EXPECT_EQ(map[size_t(row)], line) << c.lines << " lines, row " << row;
  }
}

// The console backend on a real pseudo-terminal: ncurses draws, and the bytes an xterm sends for
// Escape and F1 come back as scan codes 1 and 59; then a card window is filled through libform.
TEST(ConsoleScreen, NcursesUnderPseudoTerminal) {
  // The child reports over this pipe and not over its terminal, so that its messages do not mix
  // with the bytes ncurses draws.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  struct winsize ws {};
  ws.ws_row = 30;
  ws.ws_col = 100;
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    auto say = [&](const std::string& s) {
      std::string line = s + "\n";
      (void)!write(report[1], line.data(), line.size());
    };
    setenv("TERM", "xterm", 1);
    HostClock clock;
    Machine machine{clock};
    ScreenOptions o;
    o.console.fd = 0;
    o.console.operatorSignal = false;
    std::ostringstream diag;
    auto screen = openScreen(machine, o, diag);
    say(std::string("backend ") + screen->backend().name() + " " + diag.str());
    screen->openWindow(CellRect{20, 15, 30, 5}, " Status ");
    screen->textAt(22, 17, "Main menu");
    screen->flush();
    say("ready");
    for (int i = 0; i < 2; ++i) {
      KeyEvent k = screen->readKey(true);
      say("key " + std::to_string(k.scan) + "/" + std::to_string(k.ch));
    }
    // Keys typed before the form comes up are the form's first keys.
    say("type ahead");
    // The form must not open until the parent's "ab" has come in, or the test would not show that
    // keys typed earlier are handed on.
    while (!screen->keyWaiting()) {
    }
    CardWindows cards{*screen};
    CardWindowSpec card{" Enter Catagory ", CellRect{30, 5, 20, 3},
                        {{"catagory", CardFieldKind::kText, 0, 0, 4, 1, ""},
                         {"go", CardFieldKind::kButton, 6, 1, 6, 2, ""}}};
    cards.open(card);
    say("form");
    CardResult r = cards.fill(card);
    say("filled " + card.fields[0].value + " " + r.button + " " + screen->textAt(30, 5, 4));
    // _exit runs no destructors, so the screen is destroyed by hand to restore the terminal. _exit
    // is still needed, as a plain return would carry on running the test program in the child.
    screen.reset();
    _exit(0);
  }
  // The parent's copy of the write end has to go, or the pipe would never report its end when the
  // child dies and the loop would run on to its deadline.
  close(report[1]);
  std::string screenBytes, reports;
  std::vector<std::string> seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  size_t handled = 0;
  bool finished = false;
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
    poll(fds, 2, 200);
    char buf[4096];
    // The drawn bytes must be read all the time, not just for the checks below: once the
    // pseudo-terminal's buffer is full, the child would block in the middle of drawing.
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) screenBytes.append(buf, size_t(n));
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(report[0], buf, sizeof buf);
      if (n <= 0) break;
      reports.append(buf, size_t(n));
    }
    size_t nl;
    // A read may end inside a line. handled marks where the first unfinished line begins, and the
    // rest of that line is picked up after a later read.
    while ((nl = reports.find('\n', handled)) != std::string::npos) {
      std::string line = reports.substr(handled, nl - handled);
      handled = nl + 1;
      seen.push_back(line);
      // Each answer waits for the child's report. F1 also begins with an Escape byte, so sending
      // it before "key 1/27" came back could let the lone Escape be read as part of a longer
      // sequence.
      if (line == "ready") (void)!write(master, "\x1b", 1);
      if (line == "key 1/27") (void)!write(master, "\x1bOP", 3);
      if (line == "type ahead") (void)!write(master, "ab", 2);
      if (line == "form") (void)!write(master, "c\r", 2);
      if (line.rfind("filled", 0) == 0) finished = true;
    }
  }
  if (!finished) kill(pid, SIGKILL);
  int status = 0;
  // Drain what the child still writes while it restores the terminal.
  for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 100) > 0) {
      char buf[4096];
      if (read(master, buf, sizeof buf) <= 0) break;
    }
  }
  waitpid(pid, &status, 0);
  close(master);
  close(report[0]);
  ASSERT_TRUE(finished) << "reports: " << reports;
  // Reaching this line means "filled" arrived, the seventh report, so the indexes up to 6 exist.
  // Nothing follows the backend's name, which shows that openScreen gave no reason for falling
  // back.
  EXPECT_EQ(seen[0], "backend console ");
  EXPECT_NE(screenBytes.find("Main menu"), std::string::npos);
  EXPECT_NE(screenBytes.find("Status"), std::string::npos);
  EXPECT_EQ(seen[2], "key 1/27");
  EXPECT_EQ(seen[3], "key 59/0");
  EXPECT_EQ(seen[6], "filled abc go abc ");
}

}  // namespace
}  // namespace vpc
