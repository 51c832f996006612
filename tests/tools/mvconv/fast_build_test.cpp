// mvconv --fast: the same catalog as a run that commits every card, and a catalog that a fast
// build left half built is said to be so and made anew.
#include "tests/tools/catalog_tool_fixture.h"
#include "tools/mvconv/converter.h"

namespace mv::test {
namespace {

class FastBuildTest : public CatalogToolFixture {
 protected:
  launch::ToolResult Run(bool fast) {
    CatalogTool tool(machine, *screen);
    tool.fastBuild = fast;
    tool.engine.SetCommitAtClose(fast);
    return ConverterMain(tool);
  }
  void WriteList(const std::vector<std::string>& names) {
    std::string text = "~! GAM GAMES\r\n";
    for (const std::string& n : names) text += n + " 100 01/02/93\r\n";
    Write("allfiles.txt", text);
  }
};

TEST_F(FastBuildTest, GivesTheCatalogAnOrdinaryRunGivesAndLeavesNoMark) {
  WriteList({"PACMAN.ZIP", "DOOM.ZIP", "TETRIS.ZIP", "PACMAN.ZIP"});
  launch::ToolResult ordinary = Run(false);
  std::vector<Card> expected = Catalog();
  ASSERT_EQ(expected.size(), 3u);
  for (const char* f : {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02"}) fs::remove(dir / f);
  StartPc();
  launch::ToolResult fast = Run(true);
  EXPECT_TRUE(fast.failure.empty()) << fast.failure;
  EXPECT_EQ(fast.totals.cardsAdded, ordinary.totals.cardsAdded);
  EXPECT_EQ(fast.totals.skipped, 1u);
  EXPECT_EQ(Catalog(), expected);
  EXPECT_FALSE(fs::exists(dir / "vol-idx.~fb"));
}

TEST_F(FastBuildTest, AHalfBuiltCatalogIsSaidToBeSoAndBuiltAnew) {
  WriteList({"PACMAN.ZIP", "DOOM.ZIP"});
  ASSERT_TRUE(Run(false).failure.empty());
  // As a fast build that was killed leaves it: the mark beside the catalog.
  Write("vol-idx.~fb", "");
  for (bool fast : {false, true}) {
    WriteList({"TETRIS.ZIP"});
    StartPc();
    launch::ToolResult r = Run(fast);
    EXPECT_TRUE(r.failure.empty()) << r.failure;
    EXPECT_NE(r.warning.find("vol-idx.crd was left half built by a fast build: it is built anew"), std::string::npos)
        << r.warning;
    ASSERT_EQ(Catalog().size(), 1u);
    EXPECT_EQ(Catalog()[0].filename, "TETRIS.ZIP");
    EXPECT_FALSE(fs::exists(dir / "vol-idx.~fb"));
    Write("vol-idx.~fb", "");
  }
}

}  // namespace
}  // namespace mv::test
