// mvfind's searches on the test screen: keys at machine times, the screen as it was presented.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/mvfind/sample_catalog.h"

namespace mv::test {
namespace {

using Lines = std::vector<std::string>;

// Plays whole searches against the manual clock. Each search runs to its end inside one call, so
// its keys must be scheduled before it starts; afterwards the tests read the screens presented on
// the way, the screen left behind, and the elapsed time, which shows how long the search waited or
// held. Searches in one test share clock, shots and beeps, so key times keep rising and shots are
// cleared where an old one could pass for a new one.
class MvfindSearchTest : public MvfindFixture {
 protected:
  std::string FieldRow() const { return Row(ResultList::kFieldRow); }
  // Ten columns with their blanks kept, unlike FieldRow, so digits left over from a longer count
  // would show.
  std::string Count() const { return screen->textAt(ResultList::kCountColumn, ResultList::kFieldRow, 10); }
};

TEST_F(MvfindSearchTest, FileSearchFindsAnyLetterCaseButNoPrefixAndStartsAfreshEachTime) {
  BuildCatalog(kSampleCards);
  TypeAt(0, "readme.txt\r");
  FileSearch(*finder);
  std::string shot = ShotWith("Read me first");
  ASSERT_FALSE(shot.empty()) << "the card found is shown";
  EXPECT_NE(shot.find(" Enter Filenaame "), std::string::npos);
  EXPECT_NE(shot.find("README.TXT"), std::string::npos);
  EXPECT_DOUBLE_EQ(Elapsed(), 5.0) << "the screen is kept for 5 seconds";
  EXPECT_EQ(screen->windowDepth(), 0u);
  EXPECT_FALSE(WorkFileLeft()) << "the catalog is closed";

  // A prefix is not found: the window shows the cleared card, not the last search's, until ESC.
  keys->shots.clear();
  TypeAt(5, "READ\r");
  At(7, {vpc::kKeyEscape});
  FileSearch(*finder);
  // Looks through every shot since the clear, so the old card fails the test even if it was
  // presented only once.
  EXPECT_TRUE(ShotWith("Read me first").empty()) << keys->shots.back();
  EXPECT_NE(keys->shots.back().find("READ"), std::string::npos) << "the entry stays under the card";
  EXPECT_NEAR(Elapsed(), 12.0, 0.2) << "ESC, then the 5 seconds";
  EXPECT_FALSE(WorkFileLeft());

  // The next search looks its own name up.
  TypeAt(13, "PKZIP.EXE\r");
  FileSearch(*finder);
  EXPECT_FALSE(ShotWith("Zip archiver").empty());
  EXPECT_EQ(screen->windowDepth(), 0u);
}

TEST_F(MvfindSearchTest, TextSearchListsMatchesFromTheFirstCardAndCountsEveryCardRead) {
  BuildCatalog(kSampleCards);
  TypeAt(0, "ZIP\r");
  TextSearch(*finder);
  // The list stays on the screen until the next search clears it.
  EXPECT_EQ(ListRows(Shown()), (Lines{kSampleLines[0], kSampleLines[1], kSampleLines[2], kSampleLines[4]}));
  EXPECT_EQ(Count(), "6         ") << "every card read counts, matching or not";
  // The last card read is TETRIS.COM, a GAM card, but the row keeps the values of UNZIP.EXE, the
  // last one listed. The final blank survives Row's trimming because the count stands further
  // right.
  EXPECT_EQ(FieldRow().substr(0, 20), "UTL  \\UTIL\\ARCHIVE\\ ") << "category and directory of the latest line";
  EXPECT_EQ(screen->windowDepth(), 0u);
  EXPECT_FALSE(WorkFileLeft());
  EXPECT_DOUBLE_EQ(Elapsed(), 0.0) << "no hold after a text search";
}

// Sets up 65 cards so that an empty text search pauses after 30 and 60 lines and ends with a short
// page of 5. The list area shows 16 rows, fewer than a page, so a full page has scrolled by the
// time it waits.
class MvfindPagesTest : public MvfindSearchTest {
 protected:
  void SetUp() override {
    std::vector<CatalogCard> cards;
    for (int i = 1; i <= 65; ++i) {
      std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      cards.push_back({"FILE" + n + ".ZIP", std::to_string(i * 100), "01-01-95", "File " + n, "UTL", "\\U\\"});
    }
    BuildCatalog(cards);
  }
  // Size is padded to 7 columns to bring the date to column 21: card 7 gives "700" and four
  // blanks. A size of more than 7 digits would make the unsigned subtraction wrap.
  static std::string Line(int i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    std::string size = std::to_string(i * 100);
    return "FILE" + n + ".ZIP   " + size + std::string(7 - size.size(), ' ') + "01-01-95File " + n;
  }
  static Lines Lines_(int from, int to) {
    Lines l;
    for (int i = from; i <= to; ++i) l.push_back(Line(i));
    return l;
  }
  // The screens presented at a page wait.
  std::vector<std::string> PageWaits() const {
    // A shot is kept only when it differs from the one before, so a redraw during a wait adds an
    // entry while a wait on an unchanged screen does not.
    std::vector<std::string> waits;
    for (const std::string& s : keys->shots)
      if (s.find("ESC: stop") != std::string::npos) waits.push_back(s);
    return waits;
  }
};

TEST_F(MvfindPagesTest, EmptyTextListsTheCatalogPageByPage) {
  TypeAt(0, "\r");
  At(1, {vpc::keyForChar(' ')});
  // At the second wait the operator looks back to the page's top before going on.
  At(2, {vpc::extendedKey(vpc::kScanHome)});
  At(3, {vpc::keyForChar('x')});
  TextSearch(*finder);
  std::vector<std::string> waits = PageWaits();
  // Two pauses, at 30 and 60, and the redraw that Home causes during the second.
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(ListRows(waits[0]), Lines_(15, 30)) << "a full page: its latest lines";
  EXPECT_NE(waits[0].find("30  "), std::string::npos);
  EXPECT_EQ(ListRows(waits[1]), Lines_(45, 60)) << "the list started again at the top row";
  EXPECT_EQ(ListRows(waits[2]), Lines_(31, 46)) << "Home: the page's first lines";
  EXPECT_EQ(ListRows(Shown()), Lines_(61, 65));
  EXPECT_EQ(Count(), "65        ");
  EXPECT_DOUBLE_EQ(Elapsed(), 3.0);
}

TEST_F(MvfindPagesTest, EscapeStopsTheListingAtAPageWaitOrAfterTheCardAtHand) {
  TypeAt(0, "\r");
  At(1, {vpc::kKeyEscape});
  TextSearch(*finder);
  EXPECT_EQ(PageWaits().size(), 1u);
  EXPECT_EQ(ListRows(Shown()), Lines_(15, 30));
  EXPECT_EQ(Count(), "30        ");
  EXPECT_FALSE(WorkFileLeft());

  // An ESC already waiting when the scan starts: the first card is handled, then it stops.
  TypeAt(1, "File 4");
  // Both keys come at the same moment, so ESC is already queued when Enter starts the scan. Card
  // 1, "File 01", does not match "File 4": the count of 1 shows it was read, and the empty list
  // that the earlier rows were cleared.
  At(1, {vpc::kKeyEnter, vpc::kKeyEscape});
  TextSearch(*finder);
  EXPECT_EQ(Count(), "1         ");
  EXPECT_TRUE(ListRows(Shown()).empty());
}

TEST_F(MvfindSearchTest, CategorySearchListsTheFirstRunOnlyWithTheOpenStatusAndBeep) {
  BuildCatalog(kSampleCards);
  struct Case {
    std::string entry;
    Lines rows;
    std::string count;
  };
  // Unlike a text search, the count here covers the listed cards only: the card that ends the run
  // is not in it. The message for an unknown category appears in the list area, so ListRows
  // returns it as a row.
  const Case cases[] = {
      {"utl", {kSampleLines[0], kSampleLines[1]}, "2         "},  // UNZIP.EXE comes in a later run
      {"GAM", {kSampleLines[2], kSampleLines[3]}, "2         "},
      {"XYZ", {"Category \"XYZ\" is not in the catalog"}, "0         "},
  };
  double at = 0;
  size_t beeps = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    keys->shots.clear();
    TypeAt(at, c.entry + "\r");
    CategorySearch(*finder);
    // Each search ends one second after its keys, which is exactly when the next one's are due.
    at += 1;
    EXPECT_DOUBLE_EQ(Elapsed(), at) << "the screen is kept for a second";
    EXPECT_EQ(ListRows(Shown()), c.rows);
    EXPECT_EQ(Count(), c.count);
    EXPECT_EQ(Row(ResultList::kStatusRow), "Index file open");
    // Beeps add up over the whole test, so this demands exactly one more per search.
    ASSERT_EQ(keys->beeps().size(), ++beeps);
    EXPECT_EQ(keys->beeps().back(), (vpc::TestScreenBackend::Beep{3000, 2}));
    EXPECT_FALSE(WorkFileLeft());
  }
}

TEST_F(MvfindSearchTest, ACatalogThatCannotBeOpenedIsNamedAndNothingIsRead) {
  // The definition is there, the card file is not.
  std::filesystem::copy_file(std::filesystem::path(MV_SOURCE_DIR) / "data" / "vol-idx.xdf", dir / "vol-idx.xdf");
  void (*const searches[])(Finder&) = {FileSearch, TextSearch, CategorySearch};
  double at = 0;
  for (auto search : searches) {
    TypeAt(at, "x\r");
    search(*finder);
    EXPECT_EQ(Row(ResultList::kStatusRow), "vol-idx.crd not found");
    EXPECT_EQ(screen->windowDepth(), 0u);
    EXPECT_DOUBLE_EQ(Elapsed(), at) << "back to the menu at once";
    // Cleared so that the next search has to put up the message itself.
    finder->list.ShowStatus("");
    at += 1;
  }
  EXPECT_EQ(keys->beeps().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir / "vol-idx.crd"));
  EXPECT_FALSE(WorkFileLeft());
}

TEST_F(MvfindSearchTest, TheMenuRunsEachSearchAndEndsOnExitOrEscape) {
  BuildCatalog(kSampleCards);
  // Steps count from "File search" each time, so the menu must start there again after every
  // search. If it stayed on Cat. search, the single Tab at 2 seconds would land on Exit and the
  // program would end too early.
  MenuAt(0, 2);  // Cat. search
  TypeAt(0, "gam\r");
  MenuAt(2, 1);  // Text search
  TypeAt(2, "blocks\r");
  MenuAt(3, 1);
  At(3, {vpc::kKeyEscape});  // at the entry card: back to the menu, no search
  MenuAt(4, 3);  // Exit
  EXPECT_EQ(MvfindMain(*finder), 0);
  // A shot without the list text comes back empty and fails here as well.
  EXPECT_NE(ShotWith("Falling blocks").find("Cat. search"), std::string::npos) << "the menu stays above the list";
  EXPECT_FALSE(ShotWith("Chess game").empty());
  EXPECT_DOUBLE_EQ(Elapsed(), 4.0);
  EXPECT_EQ(screen->windowDepth(), 0u) << "the program's end resets the display";
  EXPECT_EQ(Row(ResultList::kTopRow), "");

  At(5, {vpc::kKeyEscape});
  EXPECT_EQ(MvfindMain(*finder), 0);
  EXPECT_DOUBLE_EQ(Elapsed(), 5.0);
}

TEST_F(MvfindSearchTest, EachEntryWindowShowsItsWholeTitle) {
  BuildCatalog(kSampleCards);
  struct Case {
    void (*search)(Finder&);
    std::string title;
  };
  const Case cases[] = {{FileSearch, " Enter Filenaame "}, {TextSearch, " Enter Text "},
                        {CategorySearch, " Enter Catagory "}};
  double at = 0;
  for (const Case& c : cases) {
    keys->shots.clear();
    At(at, {vpc::kKeyEscape});
    c.search(*finder);
    EXPECT_FALSE(ShotWith(c.title).empty()) << c.title << "\n" << keys->shots.back();
    // Taken from the clock, so the next ESC lies ahead however long this search held the screen.
    at = Elapsed() + 1;
  }
}

}  // namespace
}  // namespace mv::test
