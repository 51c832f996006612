// Marking at the page prompt and downloading from the main menu, byte for byte on the wire, with
// a protocol driver of the test's own behind "dsz.com".
#include <gtest/gtest.h>

#include "door/download/download.h"
#include "door/download/mark_list.h"
#include "door/download/transfer.h"
#include "door/search/display_list.h"
#include "door/session/line_settings.h"
#include "tests/door/catalog_fixture.h"

namespace mv::test {
namespace {

const std::string kMarkPrompt = "\r" + std::string(49, ' ') + "\r" + std::string(kPagePrompt);

// Each run of the driver adds one entry to runs, so an empty list proves that the door refused
// before starting a transfer. Tests that loop over cases clear it themselves.
struct DownloadTest : SearchTest {
  struct Run {
    std::string tail, list;
    int64_t limitSeconds;  // how long the driver may run; -1 for no limit
  };
  std::vector<Run> runs;

  // The driver: notes its command tail and files.txm as it was then, and ends with `code`.
  void driverReturns(uint8_t code) {
    // DOS looks at this member each time dsz.com is started, so a test can change the driver or
    // take it away after the fixture is built.
    driver = [this, code](const vpc::ChildRun& run, uint8_t& exitCode) {
      // The deadline is on the host's steady clock, not the test's manual clock, so the seconds
      // left shrink slightly in real time and the cast drops the fraction. Checks on this number
      // need some tolerance.
      int64_t limit = run.deadline ? std::chrono::duration_cast<std::chrono::seconds>(
                                         *run.deadline - std::chrono::steady_clock::now()).count()
                                   : -1;
      // The list is read while the driver runs, and "(none)" tells a missing files.txm from an
      // empty one.
      runs.push_back(Run{run.commandTail, exists("files.txm") ? readFile("files.txm") : "(none)", limit});
      exitCode = code;
      // This says only that the program could be started; how the transfer went is in exitCode.
      return vpc::DosError::kNone;
    };
  }

  // Counts over everything sent since the test began, without overlaps. The text must not be
  // empty, or the search position would never move on and the loop would not end.
  size_t count(const std::string& text) {
    size_t n = 0;
    for (size_t at = 0; (at = caller.wire().find(text, at)) != std::string::npos; at += text.size()) ++n;
    return n;
  }
};

std::vector<CatalogCard> threeFiles() {
  return {Card("FIRST.ZIP", "file one"), Card("SECOND.ZIP", "file two"), Card("THIRD.ZIP", "file three")};
}

TEST_F(DownloadTest, MarksStopAtTheDailyAllowance) {
  Door& d = downloadDoor(threeFiles());
  // Three of five files are used, so two marks fit: numbers 1 and 3 are taken and number 2, asked
  // for last, is refused.
  d.session.filesToday = 3;  // of 5
  searchAndMark(d, "file", {"1\r", "3\r", "2\r"});
  EXPECT_EQ(MarkedCount(d.session), 2);
  EXPECT_EQ(MarkedPath(d, 1), "D:\\UTIL\\FIRST.ZIP");
  EXPECT_EQ(MarkedPath(d, 2), "D:\\UTIL\\THIRD.ZIP");
  EXPECT_EQ(d.session.markedBytes, 2 * 1234);
  EXPECT_EQ(d.session.markedCountText, "2");
  EXPECT_EQ(count("This file will exceed your daily limit!"), 1u);
  // Each good mark clears the caller's line and puts the prompt back.
  EXPECT_NE(caller.wire().find(kIndexPrompt + Typed("1") + kMarkPrompt), std::string::npos);
  EXPECT_TRUE(onScreen("D:\\UTIL\\THIRD.ZIP")) << "the mark list window";
}

TEST_F(DownloadTest, NoLimitWrittenAs32768StillMarks) {
  Door& d = downloadDoor(threeFiles());
  // 32768 is one more than a signed 16-bit number holds; wrapped to a negative limit it would
  // refuse each mark.
  d.session.maxFilesText = "32768";
  d.session.filesTodayText = "40000";
  DeriveLineSettings(d.caller, d.session);  // the drop file's lines 46 and 47
  // Set after the derivation, so that these values are the ones the mark is checked against. At
  // 240 bytes a second the 1234 bytes need about 5 seconds of roughly 1840.
  d.session.transferRate = 240;
  d.session.timeLeftTicks = 33500;
  EXPECT_EQ(d.session.maxFilesPerDay, 32768);
  d.session.filesToday = 3;
  searchAndMark(d, "file", {"1\r"});
  EXPECT_EQ(MarkedCount(d.session), 1);
}

TEST_F(DownloadTest, MarksThatAreRefused) {
  CatalogCard hyphen{"PAC-MAN.ZIP", "4321", "01-02-95", "file game", "01", "\\MY-GAMES"};
  // The search word "file" finds the first two cards but not the third, so the page has two lines
  // and number 3 lies beyond it.
  Door& d = downloadDoor({Card("FIRST.ZIP", "file one"), hyphen, Card("OLD.ZIP", "old")});
  const std::string notOnPage = "There is no file with that number on this page.";
  const struct {
    const char* what;
    std::string answer;
    std::string message;  // empty: marked, unless ESC
    std::function<void()> before = [] {};
  } cases[] = {
      {"a hyphen in the directory and the name", "2\r", ""},
      {"a number beyond the page", "3\r", notOnPage},
      {"no number", "x\r", notOnPage},
      {"zero", "0\r", notOnPage},
      {"a line left from an earlier search", "5\r", notOnPage, [&] { SetDisplayLine(d, 5, "D:\\UTIL\\OLD.ZIP  99"); }},
      {"ESC cancels", "1\x1B", ""},
      {"not enough time", "1\r", "Not Enough Time Left\r", [&] { d.session.markedBytes = 1000000; }},
      {"an eleventh file", "1\r", "Ten files are marked already: download them first.",
       [&] { d.session.nextMarkSlot = 11; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing comes before the case's own setup, which may fill the byte count or the slot
    // number; the other way round it would wipe that setup out.
    ClearMarks(d);
    c.before();
    // Taken after the setup, so a refusal is compared with the changed values, such as slot 11,
    // and not with an empty list.
    const int16_t slot = d.session.nextMarkSlot;
    const int32_t bytes = d.session.markedBytes;
    size_t from = caller.wire().size();
    // Steps match in order, each from where the last match ended, so the second wait for the page
    // prompt needs a fresh one, sent after the answer.
    caller.after("zzz)", "file\r").after(std::string(kPagePrompt), "m").after(kIndexPrompt, c.answer);
    caller.after(std::string(kPagePrompt), "\x1B");
    TextSearch(d);
    std::string wire = caller.wire().substr(from);
    // ESC has no message but marks nothing either, so it is checked with the refusals; only the
    // hyphen case goes to the other branch.
    if (!c.message.empty() || c.answer == "1\x1B") {
      if (!c.message.empty()) {
        EXPECT_NE(wire.find(c.message), std::string::npos);
      }
      EXPECT_NE(wire.find(kMarkPrompt), std::string::npos) << "the page prompt again";
      EXPECT_EQ(d.session.nextMarkSlot, slot);
      EXPECT_EQ(d.session.markedBytes, bytes);
    } else {
      ASSERT_EQ(MarkedCount(d.session), 1);
      EXPECT_EQ(MarkedPath(d, 1), "D:\\MY-GAMES\\PAC-MAN.ZIP");
      EXPECT_EQ(d.session.markedBytes, 4321);
    }
  }
}

TEST_F(DownloadTest, ProtocolAnswers) {
  Door& d = downloadDoor(threeFiles());
  driverReturns(0);
  const struct {
    std::string answer;
    bool batch;
    std::string letters;  // empty: refused
  } cases[] = {
      {"Y", false, "sb"}, {"y", false, "sb"}, {"ymodem", false, ""}, {"x", false, "sx"}, {"Z", false, "sz"},
      {"", false, ""},    {"Y", true, "sb"},  {"z", true, "sz"},     {"x", true, ""},    {"q", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer + (c.batch ? " batch" : " single"));
    runs.clear();
    ClearMarks(d);
    // One mark is enough to make Download show the batch prompt, which offers no Xmodem: "x" is
    // good for a single file and refused here.
    if (c.batch) AddMark(d, "D:\\UTIL\\SECOND.ZIP", 1234);
    caller.after(c.batch ? "[Y]modem or [Z]modem" : "[Z]modem", c.answer + "\r");
    // A refused protocol never leads to the name prompt. A step queued for it would stay unplayed
    // and hold back the steps of all later cases.
    if (!c.batch && !c.letters.empty()) caller.after("Enter file name:", "FIRST.ZIP\r");
    Download(d);
    if (c.letters.empty()) {
      EXPECT_TRUE(runs.empty());
      // The message is 47 characters with its CR, so this also shows that nothing is sent after
      // it.
      EXPECT_EQ(caller.wire().substr(caller.wire().size() - 47), "Protocol MUST be one of the displayed options!\r");
      continue;
    }
    ASSERT_EQ(runs.size(), 1u);
    // A batch hands over the list file by name, a single download the path built from the catalog.
    EXPECT_EQ(runs[0].tail, " port 1 speed 19200 handshake both  " + c.letters +
                                (c.batch ? " @C:\\files.txm" : " D:\\UTIL\\FIRST.ZIP"));
  }
}

TEST_F(DownloadTest, SingleFileOnTheWireAndInTheTotals) {
  CatalogCard big{"BIG.ZIP", "1250000", "01-02-95", "a big file", "01", "\\UTIL"};
  Door& d = downloadDoor({big});
  d.session.timeLeftTicks = 33500;
  d.session.transferRate = 1000;  // 1250 s: within the time left
  driverReturns(0);
  caller.after("[Z]modem", "z\r").after("Enter file name:", "big.zip\r");
  Download(d);
  const std::string expected = kLineEnd + std::string(kSingleProtocolPrompt) + "\r" + kLineEnd + Typed("z") +
                               "Enter file name:\r" + kLineEnd + Typed("big.zip") + kLineEnd +
                               "Start your download!\r" + kLineEnd + "File transfer GOOD, Updating account!\r" +
                               kMenuAgain;
  EXPECT_EQ(caller.wire().substr(0, expected.size()), expected);
  // The driver may run for the caller's time left (33500 ticks less the waits) and a minute more.
  ASSERT_EQ(runs.size(), 1u);
  // 33500 ticks at 18.2 a second are about 1840 seconds, so about 1900 with the extra minute. The
  // 5 seconds allow for the caller's answering time and the rounding down.
  EXPECT_NEAR(double(runs[0].limitSeconds), 33500 / 18.2 + 60, 5);
  EXPECT_EQ(d.session.filesThisSession, 1);
  EXPECT_EQ(d.session.bytesThisSession, 1250000);
  EXPECT_EQ(d.session.state, kStateListingDone);
  // The log names the file as typed, then how the transfer ended; userinfo.dat gets 1 file and
  // 1250 thousand bytes.
  EXPECT_NE(readFile("marvoth.log").find("Ada Caller Downloaded big.zip\r\nAda Caller Transfer GOOD\r\n"),
            std::string::npos);
  WriteTotals(d);
  EXPECT_NE(readFile("userinfo.dat").find("value 16\r\n1\r\n1250\r\nvalue 19\r\n"), std::string::npos);
}

TEST_F(DownloadTest, SingleFilesThatAreNotSent) {
  Door& d = downloadDoor(threeFiles());
  driverReturns(0);
  // The daily limit reached: nothing asked, nothing sent.
  d.session.filesToday = 5;
  // No file name is queued: the limit is checked once the protocol is chosen, before a name is
  // asked for.
  caller.after("[Z]modem", "z\r");
  Download(d);
  EXPECT_NE(caller.wire().find("This file will exceed daily limits!\r" + std::string(kTransferFailed)),
            std::string::npos);
  // A name the catalog does not have.
  d.session.filesToday = 0;
  caller.after("[Z]modem", "z\r").after("Enter file name:", "NONE.ZIP\r");
  Download(d);
  EXPECT_NE(caller.wire().find("File, NONE.ZIP not found, please check spelling"), std::string::npos);
  // A file that needs more than the time left, as a mark would be refused: not sent, not logged.
  SetTimer(d.timers, kTimeLeftTimer, 1092);  // a minute, and 1234 bytes at 10 a second take two
  d.session.timeLeftTicks = 1092;
  d.session.transferRate = 10;
  caller.after("[Z]modem", "z\r").after("Enter file name:", "first.zip\r");
  Download(d);
  EXPECT_NE(caller.wire().find(kLineEnd + "Not Enough Time Left\r"), std::string::npos);
  EXPECT_EQ(caller.wire().find("Start your download!"), std::string::npos);
  // One failure line for each of the three attempts, counted over the whole wire.
  EXPECT_EQ(count(std::string(kTransferFailed)), 3u);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(d.session.filesThisSession, 0);
  EXPECT_EQ(d.session.bytesThisSession, 0);
  EXPECT_FALSE(exists("marvoth.log")) << "nothing was sent, nothing logged";
}

TEST_F(DownloadTest, BatchOfThreeIsChargedOnlyWhenTheDriverSaysGood) {
  Door& d = downloadDoor(threeFiles());
  const struct {
    std::optional<uint8_t> code;  // none: no driver at all
    int16_t files;
    const char* outcome;          // the log line after the download lines
  } cases[] = {{0, 3, "Ada Caller Transfer GOOD\r\n"},
               {1, 0, "Ada Caller Transfer failed, return code 1\r\n"},
               {std::nullopt, 0, "Ada Caller Transfer failed\r\n"}};
  for (const auto& c : cases) {
    runs.clear();
    // The totals add up over a session, so they start from zero for each case.
    d.session.filesThisSession = 0;
    d.session.bytesThisSession = 0;
    if (c.code) driverReturns(*c.code);
    else driver = nullptr;
    for (const char* f : {"D:\\UTIL\\FIRST.ZIP", "D:\\UTIL\\SECOND.ZIP", "D:\\UTIL\\THIRD.ZIP"}) AddMark(d, f, 1000);
    // The log grows from case to case; only what this attempt adds is compared.
    size_t logFrom = exists("marvoth.log") ? readFile("marvoth.log").size() : 0;
    caller.after("[Y]modem or [Z]modem", "z\r");
    Download(d);
    // With no driver there is no run to look into; the log then ends in a failure line without a
    // return code.
    if (c.code) {
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].list, "D:\\UTIL\\FIRST.ZIP\r\nD:\\UTIL\\SECOND.ZIP\r\nD:\\UTIL\\THIRD.ZIP\r\n");
    }
    EXPECT_EQ(d.session.filesThisSession, c.files);
    EXPECT_EQ(d.session.bytesThisSession, c.files * 1000);
    // Every attempt is logged with how it ended, and empties the marks.
    EXPECT_EQ(readFile("marvoth.log").substr(logFrom),
              "Ada Caller Downloaded D:\\UTIL\\FIRST.ZIP\r\nAda Caller Downloaded D:\\UTIL\\SECOND.ZIP\r\n"
              "Ada Caller Downloaded D:\\UTIL\\THIRD.ZIP\r\n" +
                  std::string(c.outcome));
    // The marks go after a failed transfer too, so the next case starts again at slot 1.
    EXPECT_EQ(d.session.nextMarkSlot, 1);
    EXPECT_EQ(d.session.markedBytes, 0);
    EXPECT_EQ(MarkedPath(d, 1), "");
  }
}

TEST_F(DownloadTest, TransferCommandNamesTheDoorsOwnPort) {
  Door& d = downloadDoor(threeFiles());
  // Port 0 is named as port 1 in the command.
  for (auto [port, named] : {std::pair{1, "1"}, {2, "2"}, {0, "1"}}) {
    d.session.port = int16_t(port);
    EXPECT_EQ(TransferCommand(d, "sz", "D:\\UTIL\\FIRST.ZIP"),
              std::string(" port ") + named + " speed 19200 handshake both  sz D:\\UTIL\\FIRST.ZIP");
  }
  // The command is cut at 79 characters: the text before the name takes 39, so 40 of the 100
  // letters remain.
  EXPECT_EQ(TransferCommand(d, "sz", std::string(100, 'a')).size(), 79u);
}

}  // namespace
}  // namespace mv::test
