// The file-list converter over small lists: which lines become cards and with what, duplicates to
// skipped.txt, stopping, and the runs that cannot start.
#include <csignal>

#include "platform/dos/crlf_presentation.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/scan_codes.h"
#include "tests/tools/catalog_tool_fixture.h"
#include "tools/launch/stop_signals.h"
#include "tools/mvconv/converter.h"

namespace mv::test {
namespace {

// Column 32 onwards of a file line is its description.
std::string FileLine(const std::string& front, const std::string& text = "") {
  // Padding to 31 characters puts the description at column 32; a longer front would be cut there.
  // With no description the line is not padded, so it ends right after its last word.
  std::string line = front;
  if (!text.empty()) {
    line.resize(31, ' ');
    line += text;
  }
  return line;
}

class ConverterTest : public CatalogToolFixture {
 protected:
  // Uses whatever screen StartPc made last, so tests can change the backend or start a fresh PC
  // before calling it.
  launch::ToolResult Run(launch::ToolProgress* progress = nullptr) {
    CatalogTool tool(machine, *screen, progress);
    return ConverterMain(tool);
  }
  void WriteList(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    Write("allfiles.txt", text);
  }
};

// A header sets the category and directory for the file lines after it, until the next header.
// EARLY.TXT comes before any header and gets neither.
TEST_F(ConverterTest, HeaderAndFileLinesBecomeCards) {
  WriteList({
      FileLine("EARLY.TXT 10 01/01/90", "before any header"),
      "~! GAM GAMES",
      FileLine("PACMAN.ZIP 12345 01/02/93", "Pac-Man for VGA, with sound"),
      FileLine("DATED.ZIP 99 12-24-93", "a date written with dashes"),
      "Games of the fifties, no dot in the first word",
      "MY-GAME.ZIP 5 01/01/93",
      "SHORT.ZIP 1",
      "~! UTILITIES UTIL",
      FileLine("PKZ204G.EXE 202574 02/01/93", std::string(47, 'x')),
      "~!.HDR CAT DIR",
  });
  launch::ToolResult r = Run();
  EXPECT_TRUE(r.failure.empty()) << r.failure;
  EXPECT_FALSE(r.stopped);
  // The category is cut to three letters (UTILITIES gives UTI), the directory gains a leading
  // backslash, and 47 x's are cut to 45. A dash ends the date, so 12-24-93 is kept as 12.
  EXPECT_EQ(Catalog(), (std::vector<Card>{
                           {"EARLY.TXT", "10", "01/01/90", "before any header", "", ""},
                           {"PACMAN.ZIP", "12345", "01/02/93", "Pac-Man for VGA, with sound", "GAM", "\\GAMES"},
                           {"DATED.ZIP", "99", "12", "a date written with dashes", "GAM", "\\GAMES"},
                           {"SHORT.ZIP", "1", "", "", "GAM", "\\GAMES"},
                           {"PKZ204G.EXE", "202574", "02/01/93", std::string(45, 'x'), "UTI", "\\UTIL"},
                           // Both a header and a file line: the header takes effect first.
                           {"~!.HDR", "CAT", "DIR", "", "CAT", "\\DIR"},
                       }));
  // Of ten lines six become cards. The other four, two plain headers, the sentence and
  // MY-GAME.ZIP, are not counted as skipped, which is for duplicates.
  EXPECT_EQ(r.totals.linesRead, 10u);
  EXPECT_EQ(r.totals.cardsAdded, 6u);
  EXPECT_EQ(r.totals.skipped, 0u);
  EXPECT_EQ(Read("skipped.txt"), "");
  // Every header beeps.
  EXPECT_EQ(keys->beeps(), (std::vector<vpc::TestScreenBackend::Beep>(3, {3000, 2})));
  EXPECT_FALSE(Exists("~LW~1")) << "the catalog is closed whole";
}

TEST_F(ConverterTest, ProgressWindowShowsWhereTheRunIs) {
  WriteList({"~! GAM GAMES", "PACMAN.ZIP 1 01/02/93", "PACMAN.ZIP 2 01/02/93"});
  // The window as the last line left it, looked at before the program's end resets the screen.
  std::vector<std::string> rows;
  LineHook hook;
  // The copy is taken inside the run, at the third line, and the check for empty rows keeps it to
  // one copy.
  hook.each = [&](const launch::ToolCounts& c) {
    if (c.linesRead == 3 && rows.empty())
      for (int r = 0; r < 25; ++r) rows.push_back(screen->rowText(r));
  };
  Run(&hook);
  // Stops the test if the hook never took its copy; the checks below index into the rows.
  ASSERT_EQ(rows.size(), 25u);
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  EXPECT_NE(rows[5].find(" Statistics/Progress "), std::string::npos) << all;
  EXPECT_NE(rows[7].find("Category"), std::string::npos) << all;
  EXPECT_NE(rows[7].find("GAM"), std::string::npos) << all;
  EXPECT_NE(rows[9].find("Directory"), std::string::npos) << all;
  EXPECT_NE(rows[9].find("\\GAMES"), std::string::npos) << all;
  EXPECT_NE(rows[11].find("Line count"), std::string::npos) << all;
  // Three lines have been read by now, a header and two file lines, and the window is expected to
  // show a 2.
  EXPECT_NE(rows[11].find("2"), std::string::npos) << all;
  EXPECT_NE(rows[13].find("Messages"), std::string::npos) << all;
  EXPECT_NE(rows[13].find("dupped key"), std::string::npos) << all;
  EXPECT_NE(rows[13].find("filename"), std::string::npos) << all;
  EXPECT_NE(rows[17].find("ESC to terminate conversion program"), std::string::npos) << all;
}

TEST_F(ConverterTest, DuplicatesGoToSkippedAsReadAndStillCount) {
  // Double blanks, a comma and a trailing blank are there to show that skipped.txt gets the line
  // itself: putting it together again from its fields would lose them.
  const std::string dup = FileLine("pacman.zip  77,01/02/93", "again, in small letters ");
  WriteList({"~! GAM GAMES", "PACMAN.ZIP 1 01/02/93", dup, "TETRIS.ZIP 2 01/02/93"});
  launch::ToolResult r = Run();
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"PACMAN.ZIP", "TETRIS.ZIP"}));
  EXPECT_EQ(Read("skipped.txt"), dup + "\r\n");
  EXPECT_EQ(r.totals.cardsAdded, 2u);
  EXPECT_EQ(r.totals.skipped, 1u);

  // A second run over the same list refuses every file line.
  StartPc();
  // The catalog still holds both cards, so all three file lines are now duplicates, while the
  // header is neither a card nor skipped. The expected skipped.txt has just this run's lines: the
  // file is started afresh, not added to.
  r = Run();
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"PACMAN.ZIP", "TETRIS.ZIP"}));
  EXPECT_EQ(Read("skipped.txt"), "PACMAN.ZIP 1 01/02/93\r\n" + dup + "\r\nTETRIS.ZIP 2 01/02/93\r\n");
  EXPECT_EQ(r.totals.cardsAdded, 0u);
  EXPECT_EQ(r.totals.skipped, 3u);
}

TEST_F(ConverterTest, TheLastLineCountsWithoutItsLineEnd) {
  // TETRIS.ZIP ends at the end of the file with no CR LF after it and must still become a card.
  Write("allfiles.txt", "~! GAM GAMES\r\nPACMAN.ZIP 1 01/02/93\r\nTETRIS.ZIP 2 01/02/93");
  Run();
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"PACMAN.ZIP", "TETRIS.ZIP"}));
}

TEST_F(ConverterTest, ListWithLineFeedsOnlyReadsAsItsCrLfForm) {
  Write("allfiles.txt", "~! GAM GAMES\nPACMAN.ZIP 12345 01/02/93\nPACMAN.ZIP 1 1\n");
  std::vector<std::string> notes;
  // This has to come before the run and on the same DOS the tool reads through. It returns the
  // number of files it presents this way, here one, and leaves one note.
  EXPECT_EQ(vpc::presentWithCrLf(*dos, "C:", {"allfiles.txt"}, notes), 1);
  EXPECT_EQ(notes.size(), 1u);
  launch::ToolResult r = Run();
  EXPECT_EQ(Catalog(), (std::vector<Card>{{"PACMAN.ZIP", "12345", "01/02/93", "", "GAM", "\\GAMES"}}));
  // The refused line ends in CR LF although the list on the host has bare line feeds.
  EXPECT_EQ(Read("skipped.txt"), "PACMAN.ZIP 1 1\r\n");
  EXPECT_EQ(r.totals.linesRead, 3u);
}

TEST_F(ConverterTest, EscapeStopsAfterTheCurrentLineAndKeepsTheCards) {
  WriteList({"~! GAM GAMES", "A.ZIP 1 1", "B.ZIP 1 1", "C.ZIP 1 1", "D.ZIP 1 1"});
  LineHook hook;
  hook.each = [&](const launch::ToolCounts& c) {
    if (c.linesRead == 2) keys->pushKey(vpc::kKeyEscape);
  };
  launch::ToolResult r = Run(&hook);
  EXPECT_TRUE(r.stopped);
  // Escape was seen before the third line was read: that line is the last.
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(r.totals.linesRead, 3u);
  EXPECT_FALSE(Exists("~LW~1"));
}

TEST_F(ConverterTest, InterruptSignalActsAsEscape) {
  // Called before the headless screen is made. Without it the SIGINT raised below would have its
  // default effect and end the test program.
  launch::EscapeOnStopSignals();
  vpc::HeadlessOptions headless;
  // This backend takes the place of the test screen, so `keys` is null from here on and the stop
  // has to come from the signal.
  StartPc(std::make_unique<vpc::HeadlessBackend>(headless));
  WriteList({"~! GAM GAMES", "A.ZIP 1 1", "B.ZIP 1 1", "C.ZIP 1 1", "D.ZIP 1 1"});
  LineHook hook;
  hook.each = [&](const launch::ToolCounts& c) {
    if (c.linesRead == 3) raise(SIGINT);
  };
  launch::ToolResult r = Run(&hook);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
  screen.reset();  // the signal goes back to what it was
}

TEST_F(ConverterTest, RunsThatCannotStartSayWhy) {
  launch::ToolResult r = Run();
  EXPECT_EQ(r.failure, "cannot open allfiles.txt: no such file");
  // With no totals the run's last word is the failure alone.
  EXPECT_FALSE(r.hasTotals);
  EXPECT_FALSE(Exists("~LW~1")) << "the catalog is closed again";

  WriteList({"A.ZIP 1 1"});
  // The fixture put this file there for every test. With the list now present, the missing
  // definition is the one reason left for the run to fail, and the message has to name it as well
  // as the catalog.
  fs::remove(dir / "vol-idx.xdf");
  StartPc();
  r = Run();
  EXPECT_EQ(r.failure,
            "cannot open the catalog vol-idx.crd: its index definition vol-idx.xdf is missing or unreadable");
}

}  // namespace
}  // namespace mv::test
