// The category search and the file name search on a small catalog, and a catalog that is not
// there, byte for byte on the wire.
#include <gtest/gtest.h>

#include "cards/log_writer.h"
#include "door/search/display_list.h"
#include "tests/door/catalog_fixture.h"

namespace mv::test {
namespace {

const std::string kCategoryPrompt = "CATEGORY\r\nEnter Catagory Number.>_";
const std::string kFilePrompt = "\x0C" + kLineEnd + "Enter File Name:\r" + kLineEnd;
const std::string kKeyWait = "Type Any Key to continue.";

// Category 01 in two runs: the index finds the first card, the listing ends where 02 begins.
std::vector<CatalogCard> categories() {
  return {Card("A1.ZIP", "first of 01", "01"), Card("A2.ZIP", "second of 01", "01"),
          Card("B1.ZIP", "only of 02", "02"), Card("A3.ZIP", "third of 01", "01")};
}

TEST_F(SearchTest, CategorySearchListsTheRunTheIndexFinds) {
  Door& d = doorWithCatalog(categories());
  caller.after("Number.>_", "01\r").after(std::string(kPagePrompt), "\x1B");
  CategorySearch(d);
  EXPECT_EQ(caller.wire(), kCategoryPrompt + Typed("01") + Padded("1  A1.ZIP       1234     01-02-95 first of 01") +
                               kLineEnd + Padded("2  A2.ZIP       1234     01-02-95 second of 01") + kLineEnd + kPrompt +
                               kMenuAgain);
  EXPECT_EQ(DisplayLine(d, 2), "D:\\UTIL\\A2.ZIP  1234");
  EXPECT_TRUE(onScreen("Mem. left"));

  const struct {
    std::string typed;
    std::vector<std::string> listed;
  } cases[] = {{"02", {"1 B1.ZIP"}}, {"99", {}}, {"", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    size_t from = caller.wire().size();
    caller.after("Number.>_", c.typed + "\r").after(std::string(kPagePrompt), "\x1B");
    CategorySearch(d);
    std::string wire = caller.wire().substr(from);
    EXPECT_EQ(listed(wire), c.listed);
    // A category the catalog does not have shows only the page prompt.
    if (c.listed.empty()) {
      EXPECT_EQ(wire, kCategoryPrompt + Typed(c.typed) + kPrompt + kMenuAgain);
    }
  }
}

// A commit log beside the catalog that no builder wrote (its head names a file outside the
// catalog's directory) is applied to nothing: the search reads the catalog as it is, and the
// operator's notes say why the log was refused, once.
TEST_F(SearchTest, ADamagedCommitLogIsNamedToTheOperatorAndTheSearchGoesOn) {
  Door& d = doorWithCatalog(categories());
  const std::vector<uint8_t> head = EncodeLogHead({"..\\VOL-IDX.CRD"}, 1);
  std::ofstream(dir / "vol-idx.~lg", std::ios::binary).write(reinterpret_cast<const char*>(head.data()), long(head.size()));
  for (int i = 0; i < 2; ++i) {
    caller.after("Number.>_", "02\r").after(std::string(kPagePrompt), "\x1B");
    CategorySearch(d);
  }
  EXPECT_EQ(listed(caller.wire()), (std::vector<std::string>{"1 B1.ZIP", "1 B1.ZIP"}));
  EXPECT_EQ(d.session.operatorNotes,
            std::vector<std::string>{"catalog: the commit log vol-idx.~LG is damaged (its head's file 0 has no plain "
                                     "name in the card file's directory): nothing of it was applied, and it is kept"});
}

TEST_F(SearchTest, FileNameSearchShowsTheEntry) {
  CatalogCard card{"PKZ204G.EXE", "202574", "02-01-93", "The zip packer", "03", "\\UTIL"};
  Door& d = doorWithCatalog({Card("FIRST.ZIP", "first"), card});
  d.session.transferRate = 960;
  // Typed in small letters; the estimate 202574 / 960 / 60 = 3.516... is cut to one decimal.
  caller.after("Name:", "pkz204g.exe\r").after(kKeyWait, " ");
  FileNameSearch(d);
  const std::string next("\n\0\r\0", 4);
  EXPECT_EQ(caller.wire(), kFilePrompt + Typed("pkz204g.exe") + kLineEnd + kLineEnd + "Found PKZ204G.EXE" + next +
                               "Size = 202574" + next + "Est. Transmit time=3.5mins." + next +
                               "Remarks: The zip packer" + next + kKeyWait + kMenuAgain);
  EXPECT_EQ(d.session.lookupMode, kLookupDownload);
  EXPECT_TRUE(onScreen("Index file open"));

  // Without its extension the name is not found; the message names it as typed.
  size_t from = caller.wire().size();
  caller.after("Name:", "Pkz204g\r").after(kKeyWait, " ");
  FileNameSearch(d);
  EXPECT_EQ(caller.wire().substr(from), kFilePrompt + Typed("Pkz204g") + kLineEnd + kLineEnd + kLineEnd +
                                            "File, Pkz204g not found, please check spelling\r" + kKeyWait + kMenuAgain);
  EXPECT_TRUE(onScreen("key not found"));
}

// ESC at the search text, the category number or the file name: nothing is listed; the listings
// still show the page prompt, the file name search goes to its key wait.
TEST_F(SearchTest, EscapeAtEachPrompt) {
  Door& d = doorWithCatalog(categories());
  caller.after("zzz)", "zip\x1B").after(std::string(kPagePrompt), "\x1B");
  TextSearch(d);
  EXPECT_EQ(caller.wire(), kTextPrompt + "zip" + kPrompt + kMenuAgain);

  size_t from = caller.wire().size();
  caller.after("Number.>_", "01\x1B").after(std::string(kPagePrompt), "\x1B");
  CategorySearch(d);
  EXPECT_EQ(caller.wire().substr(from), kCategoryPrompt + "01" + kPrompt + kMenuAgain);

  from = caller.wire().size();
  caller.after("Name:", "a1.zip\x1B").after(kKeyWait, " ");
  FileNameSearch(d);
  EXPECT_EQ(caller.wire().substr(from), kFilePrompt + "a1.zip" + kLineEnd + kLineEnd + kKeyWait + kMenuAgain);
}

// No catalog in the door's directory: the operator sees why; the listings list nothing and show
// the page prompt, the lookup says the file is not there.
TEST_F(SearchTest, AMissingCatalogListsNothing) {
  writeDoorFiles();
  Door& d = openDoor();
  SetTimer(d.timers, kTimeLeftTimer, 33500);
  d.session.timeLeftTicks = 33500;
  caller.after("zzz)", "zip\r").after(std::string(kPagePrompt), "\x1B");
  TextSearch(d);
  EXPECT_EQ(caller.wire(), kTextPrompt + Typed("zip") + kPrompt + kMenuAgain);
  EXPECT_TRUE(onScreen("catalog status 2"));

  size_t from = caller.wire().size();
  caller.after("Number.>_", "01\r").after(std::string(kPagePrompt), "\x1B");
  CategorySearch(d);
  EXPECT_EQ(caller.wire().substr(from), kCategoryPrompt + Typed("01") + kPrompt + kMenuAgain);

  from = caller.wire().size();
  caller.after("Name:", "a1.zip\r").after(kKeyWait, " ");
  FileNameSearch(d);
  EXPECT_EQ(caller.wire().substr(from), kFilePrompt + Typed("a1.zip") + kLineEnd + kLineEnd + kLineEnd +
                                            "File, a1.zip not found, please check spelling\r" + kKeyWait + kMenuAgain);
}

}  // namespace
}  // namespace mv::test
