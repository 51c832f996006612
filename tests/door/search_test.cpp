// The text search on a small catalog, byte for byte on the wire, with the page prompt.
#include <gtest/gtest.h>

#include "door/search/display_list.h"
#include "door/session_loop.h"
#include "platform/screen/scan_codes.h"
#include "tests/door/catalog_fixture.h"

namespace mv::test {
namespace {

const std::string kLongText = "0123456789012345678901234567890123456789 ZIPPY";  // 46 characters

std::vector<CatalogCard> smallCatalog() {
  return {Card("FIRST.ZIP", "Zip tools for DOS"), Card("GAMES.ARC", "dos games collection"),
          Card("OTHER.TXT", "nothing here"), Card("EMPTY.DAT", ""), Card("LONG.DOC", kLongText)};
}

TEST_F(SearchTest, TextSearchSendsNumberedLinesAndThePagePrompt) {
  Door& d = doorWithCatalog(smallCatalog());
  caller.after("zzz)", "ZIP\r").after(std::string(kPagePrompt), "\x1B");
  TextSearch(d);
  // The first card of the catalog is searched too; ZIP finds "Zip"; the description is cut at 40
  // characters on the line, but the word after them is found.
  EXPECT_EQ(caller.wire(), kTextPrompt + Typed("ZIP") +
                               "1  FIRST.ZIP    1234     01-02-95 Zip tools for DOS" + kLineEnd +
                               "2  LONG.DOC     1234     01-02-95 0123456789012345678901234567890123456789" +
                               kLineEnd + kPrompt + kMenuAgain);
  EXPECT_EQ(DisplayLine(d, 1), "D:\\UTIL\\FIRST.ZIP  1234");
  EXPECT_EQ(DisplayLine(d, 2), "D:\\UTIL\\LONG.DOC  1234");
  EXPECT_EQ(d.session.keyCode, 27);
}

TEST_F(SearchTest, TextSearchWords) {
  Door& d = doorWithCatalog(smallCatalog());
  const struct {
    std::string text;
    std::vector<std::string> listed;
  } cases[] = {
      {"dos, games", {"1 GAMES.ARC"}},            // both words
      {"dos - games", {"1 GAMES.ARC"}},           // an empty word between the separators
      {"TOOLS zip dos missing", {"1 FIRST.ZIP"}}, // a fourth word is not used
      {"zippy", {"1 LONG.DOC"}},                  // beyond the 40 columns shown
      {"", {"1 FIRST.ZIP", "2 GAMES.ARC", "3 OTHER.TXT", "4 LONG.DOC"}},  // every non-empty text
      {"nowhere", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    size_t from = caller.wire().size();
    caller.after("zzz)", c.text + "\r").after(std::string(kPagePrompt), "\x1B");
    TextSearch(d);
    EXPECT_EQ(listed(caller.wire().substr(from)), c.listed);
  }
}

// The display list keeps the whole path and size of a long entry; the result line keeps its columns.
TEST_F(SearchTest, DisplayListKeepsALongPathWhole) {
  CatalogCard card{"LONGPATH.ZIP", "1234567", "12-31-99", "long path", "01", "\\GAMES\\ARCADE\\CLASSIC90"};
  Door& d = doorWithCatalog({card});
  caller.after("zzz)", "long\r").after(std::string(kPagePrompt), "\x1B");
  TextSearch(d);
  EXPECT_NE(caller.wire().find("1  LONGPATH.ZIP 1234567  12-31-99 long path"), std::string::npos);
  EXPECT_EQ(DisplayLine(d, 1), "D:\\GAMES\\ARCADE\\CLASSIC90\\LONGPATH.ZIP  1234567");
}

// Twenty-one matches: a page of 19, the prompt, continue, a page of 2 numbered from 1 again.
TEST_F(SearchTest, PagesOfNineteenAndContinue) {
  std::vector<CatalogCard> cards;
  for (int n = 1; n <= 21; ++n) cards.push_back(Card("F" + std::to_string(100 + n) + ".ZIP", "a file"));
  Door& d = doorWithCatalog(cards);
  bool textSearchShown = false, promptShown = false;
  caller.after("zzz)", "file\r")
      .lookAfter("3  F103", [&] { textSearchShown = onScreen("Text search"); })
      .after(std::string(kPagePrompt), "C")
      // Continue's form feed: the prompt's place and the key it took are on the operator's screen.
      .lookAfter("\x0C", [&] { promptShown = onScreen("[C] [M] ESC prompt") && screen.textAt(61, 20, 1) == "c"; })
      .after(std::string(kPagePrompt), "\x1B");
  TextSearch(d);

  std::vector<std::string> expected;
  for (int n = 1; n <= 19; ++n) expected.push_back(std::to_string(n) + " F" + std::to_string(100 + n) + ".ZIP");
  expected.push_back("1 F120.ZIP");
  expected.push_back("2 F121.ZIP");
  const std::string& wire = caller.wire();
  EXPECT_EQ(listed(wire), expected);
  // The prompt after the 19th line, the form feed of continue, then the next page.
  // A line is at least 49 characters: blanks follow a short description.
  EXPECT_NE(wire.find(Padded("19 F119.ZIP     1234     01-02-95 a file") + kLineEnd + kPrompt + "\x0C" +
                      std::string("-\0\r\0", 4) + "1  F120.ZIP"),
            std::string::npos);
  EXPECT_TRUE(wire.ends_with(Padded("2  F121.ZIP     1234     01-02-95 a file") + kLineEnd + kPrompt + kMenuAgain));
  // The turning mark at every tenth card, in the first column.
  EXPECT_NE(wire.find(kLineEnd + std::string("\\\0\r\0", 4) + "10 F110.ZIP"), std::string::npos);
  EXPECT_EQ(d.session.progressCounter, 22);
  // The new page's display list starts at line 1; nothing of the first page is left.
  EXPECT_EQ(DisplayLine(d, 1), "D:\\UTIL\\F120.ZIP  1234");
  EXPECT_EQ(DisplayLine(d, 3), "");
  EXPECT_TRUE(textSearchShown);
  EXPECT_TRUE(promptShown);
}

TEST_F(SearchTest, EscapeEndsTheListingAndCarrierLossTheSession) {
  std::vector<CatalogCard> cards;
  for (int n = 1; n <= 30; ++n) cards.push_back(Card("F" + std::to_string(100 + n) + ".ZIP", "a file"));
  Door& d = doorWithCatalog(cards);
  d.session.pacingMillis = 200;  // as at 2400 bps: the lines take their time

  // ESC typed while the lines go out: the listing stops within a card, with no prompt.
  caller.after("zzz)", "file\r").after("3  F103", "\x1B");
  TextSearch(d);
  std::vector<std::string> shown = listed(caller.wire());
  ASSERT_FALSE(shown.empty());
  EXPECT_LT(shown.size(), 19u);
  EXPECT_EQ(caller.wire().find(std::string(kPagePrompt)), std::string::npos);
  EXPECT_TRUE(caller.wire().ends_with(kLineEnd + kMenuAgain));

  // The carrier drops during the third line: the listing ends with that card.
  size_t from = caller.wire().size();
  caller.after("zzz)", "file\r").hangUpAfter("3  F103");
  TextSearch(d);
  EXPECT_EQ(listed(caller.wire().substr(from)).size(), 3u);
  EXPECT_EQ(d.session.state, kStateLeave);
}

// A door directory with no room for the catalog's work file: the searches list nothing, and the
// operator is told why, once for the session.
TEST_F(SearchTest, ACatalogThatCannotOpenIsNamedOncePerSession) {
  Door& d = doorWithCatalog(smallCatalog());
  io.writeBudget = 0;
  for (int search = 0; search < 2; ++search) {
    caller.after("zzz)", "ZIP\r").after(std::string(kPagePrompt), "\x1B");
    TextSearch(d);
  }
  EXPECT_TRUE(listed(caller.wire()).empty());
  std::vector<std::string> said;
  for (const std::string& note : d.session.operatorNotes)
    if (note.starts_with("vol-idx.crd cannot be opened")) said.push_back(note);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "vol-idx.crd cannot be opened for a search: status 4, it is no card file, or its work file "
                     "cannot be set up (a full or read-only directory?)");
  EXPECT_TRUE(onScreen("vol-idx.crd cannot be opened")) << "the status panel's notes";
}

// F1 during a listing ends the door, although the caller then answers the page prompt.
TEST_F(SearchTest, OperatorF1DuringAListingEndsTheDoor) {
  std::vector<CatalogCard> cards;
  for (int n = 1; n <= 30; ++n) cards.push_back(Card("F" + std::to_string(100 + n) + ".ZIP", "a file"));
  Door& d = doorWithCatalog(cards);
  d.session.pacingMillis = 200;
  caller.after("zzz)", "file\r")
      .operatorKeyAfter("3  F103", vpc::KeyEvent{vpc::kScanF1, 0})
      .after(std::string(kPagePrompt), "c");
  TextSearch(d);
  EXPECT_EQ(d.session.state, kStateLeave);
  EXPECT_LT(listed(caller.wire()).size(), 19u);
  EXPECT_NE(caller.wire().find(std::string(kSysOpMessage)), std::string::npos);
}

// The menu's keys, capitals too, start the three searches.
TEST_F(SearchTest, MenuKeysStartTheSearches) {
  writeDoorFiles();
  makeDoor();
  buildCatalog(*door, {Card("FIRST.ZIP", "Zip tools for DOS")});
  caller.after("continue.", "T")
      .after("zzz)", "zip\r")
      .after(std::string(kPagePrompt), "\x1B")
      .after("Minutes Left.", "c")
      .after("Number.>_", "01\r")
      .after(std::string(kPagePrompt), "\x1B")
      .after("Minutes Left.", "F")
      .after("Name:", "first.zip\r")
      .after("continue.", "r");
  EXPECT_EQ(runDoor(), 0);
  EXPECT_TRUE(caller.scriptDone());
  EXPECT_EQ(listed(caller.wire()), (std::vector<std::string>{"1 FIRST.ZIP", "1 FIRST.ZIP"}));
  EXPECT_NE(caller.wire().find("Found FIRST.ZIP"), std::string::npos);
  EXPECT_TRUE(caller.wire().ends_with("BYE\r\n"));
}

}  // namespace
}  // namespace mv::test
