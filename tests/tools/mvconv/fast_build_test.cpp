// mvconv --fast: the same catalog as a run that commits every card, and a catalog that a fast
// build left half built is said to be so and made anew.
#include <random>

#include "tests/tools/catalog_tool_fixture.h"
#include "tools/mvconv/converter.h"

namespace mv::test {
namespace {

class FastBuildTest : public CatalogToolFixture {
 protected:
  launch::ToolResult Run(bool fast, size_t cacheBytes = IndexFile::kDefaultCacheBytes) {
    CatalogTool tool(machine, *screen);
    tool.fastBuild = fast;
    tool.engine.SetCommitAtClose(fast);
    tool.engine.SetIndexCacheBytes(cacheBytes);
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

// A list whose names mostly grow, as volume lists do (a deep name tree, a rotation on most adds),
// over a few categories (long equal chains), with names given twice.
std::string GrowingList(size_t files) {
  static const char* kStems[] = {"PKZ", "ARJ", "DOOM", "WOLF", "QEDIT", "TELIX", "SCAN", "GIF"};
  static const char* kCategories[] = {"GAM", "UTL", "TXT"};
  std::mt19937 rng(7);
  std::string text;
  for (size_t i = 0; i < files; ++i) {
    if (i % 200 == 0) text += std::string("~! ") + kCategories[i / 200 % 3] + " FILES\r\n";
    const size_t serial = i % 97 == 96 ? i / 2 : i;  // now and then a name again
    // One draw after the other: the order of a single expression's operands is the compiler's.
    const char* extension = rng() % 2 ? ".ZIP" : ".ARJ";
    const char* stem = kStems[rng() % 8];
    text += std::string(stem) + std::to_string(serial) + extension + " 100 01/02/93\r\n";
  }
  return text;
}

uint64_t Digest(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The tree's shape is the file format's: both builds give the same bytes in every file, and the
// index files are those this list has always given, whether every node stays in memory or only
// the fewest blocks do (the others written out as they are given up and read back).
TEST_F(FastBuildTest, GivesTheSameFilesByteForByteAsAnOrdinaryRun) {
  Write("allfiles.txt", GrowingList(1500));
  const char* const files[] = {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02"};
  for (size_t cacheBytes : {IndexFile::kDefaultCacheBytes, size_t(1)}) {
    SCOPED_TRACE(cacheBytes);
    std::vector<std::string> ordinary;
    for (const char* f : files) fs::remove(dir / f);
    StartPc();
    ASSERT_TRUE(Run(false, cacheBytes).failure.empty());
    for (const char* f : files) ordinary.push_back(Read(f));
    for (const char* f : files) fs::remove(dir / f);
    StartPc();
    launch::ToolResult fast = Run(true, cacheBytes);
    ASSERT_TRUE(fast.failure.empty()) << fast.failure;
    EXPECT_GT(fast.totals.skipped, 0u);
    for (size_t i = 0; i < std::size(files); ++i) EXPECT_TRUE(Read(files[i]) == ordinary[i]) << files[i] << " differs";
    EXPECT_EQ(Digest(ordinary[1]), 1409898498335764204ull) << "vol-idx.x01";
    EXPECT_EQ(Digest(ordinary[2]), 13334677376231355566ull) << "vol-idx.x02";
  }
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
