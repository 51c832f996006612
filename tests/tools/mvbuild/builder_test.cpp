// The catalog builder over small lists: the directory each file gets, the fixed columns of a
// volume list line, duplicates, stopping, and the runs that cannot start.
#include "platform/screen/scan_codes.h"
#include "tests/tools/catalog_tool_fixture.h"
#include "tools/mvbuild/build_screen.h"
#include "tools/mvbuild/builder.h"
#include "tools/mvbuild/directory_list.h"

namespace mv::test {
namespace {

// Entries are tried in number order and the first one strictly above the name's upper-cased
// beginning wins. Z is above T000, so ZZ.ZIP needs entry 4; compared as a signed char, E9h would
// be negative and never match.
TEST(DirectoryChoiceTest, FirstEntryAboveTheNamesPrefix) {
  DirectoryList list;
  list.SetEntry(1, "B000");
  list.SetEntry(2, "M000");
  list.SetEntry(3, "T000");
  list.SetEntry(4, "\xE9");  // above every letter as an unsigned byte
  const std::pair<const char*, const char*> cases[] = {
      {"game1.zip", "M000"},  // GAME: not below B000, below M000
      {"apple.txt", "B000"},
      {"A.B", "B000"},
      {"BOOK.ZIP", "M000"},   // BOOK is above B000 at its second byte
      {"B000.ZIP", "M000"},   // equal is not above
      {"B00", "B000"},        // the start of a longer text is the smaller
      {"T000", "\xE9"},
      {"ZZ.ZIP", "\xE9"},
  };
  for (const auto& [name, directory] : cases) EXPECT_EQ(list.DirectoryFor(name), directory) << name;
}

// Neither A nor A101 is above GAME, yet entry 101 is the answer because the search ends there
// without comparing. ZZZZ would be above GAME and would win if the search went one entry further.
TEST(DirectoryChoiceTest, Entry101IsTakenUnchangedAfter101Failures) {
  DirectoryList list;
  EXPECT_EQ(list.DirectoryFor("GAME.ZIP"), "") << "no entries";
  for (int n = 1; n <= 100; ++n) list.SetEntry(n, "A");
  list.SetEntry(101, "A101");
  list.SetEntry(102, "ZZZZ");  // never compared
  EXPECT_EQ(list.DirectoryFor("GAME.ZIP"), "A101");
  EXPECT_EQ(list.DirectoryFor("A1.ZIP"), "A101") << "entry 101 still wins when it is the first above";
}

class BuilderTest : public CatalogToolFixture {
 protected:
  // Each call makes a new tool on the fixture's current machine and screen; call StartPc in
  // between for a second run with a fresh DOS.
  launch::ToolResult Run(launch::ToolProgress* progress = nullptr) {
    CatalogTool tool(machine, *screen, progress);
    return BuilderMain(tool);
  }
  void WriteLines(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    Write(name, text);
  }
  // The second word of each line is the directory that ends up in a card.
  void WriteDirectories() { WriteLines("lidx.def", {"D1 B000", "D2 M000", "D3 T000"}); }
};

// Also cuts a longer text to n characters.
std::string Padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST_F(BuilderTest, FileLinesBecomeCardsInTheirDirectories) {
  WriteDirectories();
  // The 46 letters t fill columns 32 to 77, and the card keeps 45 of them. SHORT.ZIP's line ends
  // at column 20, before the date column, so its later texts are empty, while ZORK.ZIP's line
  // reaches column 78 and keeps its blanks. ZORK is above T000, the last entry, and gets no
  // directory.
  WriteLines("volindex.cat", {
                                 "Volume 1: games and tools",
                                 VolumeLine("GAME1.ZIP 12345", "01-02-93", "A game, with sound", "GA"),
                                 VolumeLine("apple.txt   22", "12/31/93", std::string(46, 't'), "DO"),
                                 "MY-FILE.ZIP 22 12/12/93",
                                 "SHORT.ZIP 1 xxxxxxxx",
                                 VolumeLine("ZORK.ZIP 9", "", "", "X"),
                             });
  launch::ToolResult r = Run();
  EXPECT_TRUE(r.failure.empty()) << r.failure;
  EXPECT_EQ(Catalog(), (std::vector<Card>{
                           {"GAME1.ZIP", "12345", "01-02-93", Padded("A game, with sound", 45), "GA", "M000"},
                           {"apple.txt", "22", "12/31/93", std::string(45, 't'), "DO", "B000"},
                           {"SHORT.ZIP", "1", "", "", "", "T000"},
                           {"ZORK.ZIP", "9", "        ", std::string(45, ' '), "X", ""},
                       }));
  // Two lines of 79 characters, whose line ends are read alone: still one line each.
  EXPECT_EQ(r.totals.linesRead, 6u);
  // The title line and MY-FILE.ZIP count as read but give no card, and neither is written to
  // skipped.txt.
  EXPECT_EQ(r.totals.cardsAdded, 4u);
  EXPECT_EQ(Read("skipped.txt"), "");
}

TEST_F(BuilderTest, ScreenShowsTheDirectoriesAndTheStatuses) {
  WriteDirectories();
  WriteLines("volindex.cat", {"GAME1.ZIP 1", "GAME1.ZIP 2"});
  std::string shown;
  LineHook hook;
  hook.each = [&](const launch::ToolCounts& c) {
    // Taken during the run at the second line, the duplicate, so that its status is still on the
    // screen; the empty check keeps the first picture.
    if (c.linesRead == 2 && shown.empty())
      for (int r = 0; r < 25; ++r) shown += screen->rowText(r) + "\n";
  };
  Run(&hook);
  for (const char* text :
       {"lidx direc", "B000", "M000", "T000", "created", "opened", "Index file open", "dupped key", "filename"})
    EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
}

// The key ignores case, so game1.zip collides with GAME1.ZIP. The whole line is kept, not just its
// name.
TEST_F(BuilderTest, DuplicatesGoToSkippedAsReadAndStillCount) {
  WriteDirectories();
  const std::string dup = "game1.zip, 77 -- the same name in small letters";
  WriteLines("volindex.cat", {"GAME1.ZIP 1", dup, "ZORK.ZIP 2"});
  std::string counter;
  LineHook hook;
  hook.each = [&](const launch::ToolCounts&) {
    // Overwritten at every report, so the value left is that of the last line.
    counter = screen->textAt(BuildScreen::kColumn, BuildScreen::kCounterRow, 3);
  };
  launch::ToolResult r = Run(&hook);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"GAME1.ZIP", "ZORK.ZIP"}));
  EXPECT_EQ(Read("skipped.txt"), dup + "\r\n");
  EXPECT_EQ(r.totals.skipped, 1u);
  EXPECT_EQ(counter, "3  ") << "the counter counts it";
}

TEST_F(BuilderTest, EscapeStopsAfterTheCurrentLineAndKeepsTheCards) {
  WriteDirectories();
  WriteLines("volindex.cat", {"A.ZIP 1", "B.ZIP 1", "C.ZIP 1", "D.ZIP 1"});
  LineHook hook;
  hook.each = [&](const launch::ToolCounts& c) {
    if (c.linesRead == 1) keys->pushKey(vpc::kKeyEscape);
  };
  launch::ToolResult r = Run(&hook);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  EXPECT_FALSE(Exists("~LW~1"));
}

TEST_F(BuilderTest, RunsThatCannotStartSayWhy) {
  // Nothing but the index definition is in the directory yet, so the directory list is the first
  // thing missed, before any output file is made.
  launch::ToolResult r = Run();
  EXPECT_EQ(r.failure, "cannot open lidx.def: no such file");
  EXPECT_FALSE(Exists("skipped.txt")) << "the run ends at once";
  EXPECT_FALSE(Exists("vol-idx.crd"));

  WriteDirectories();
  // With the directory list in place the second run gets as far as the volume list, and has to
  // close the catalog it opened on the way.
  StartPc();
  r = Run();
  EXPECT_EQ(r.failure, "cannot open volindex.cat: no such file");
  EXPECT_FALSE(Exists("~LW~1")) << "the catalog is closed again";
  EXPECT_EQ(Read("skipped.txt"), "");
}

}  // namespace
}  // namespace mv::test
