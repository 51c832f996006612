// The sample catalog kept in fixtures/ for the end-to-end run of mvfind: the sample cards as the
// index engine stores them. To make it again after a format change:
//   test_tools --gtest_also_run_disabled_tests --gtest_filter='*WriteSampleCatalogFixture'
#include <gtest/gtest.h>

#include <sstream>

#include "tests/tools/mvfind/sample_catalog.h"
#include "tools/mvfind/one_shot.h"

namespace mv::test {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(MV_SOURCE_DIR) / "tests" / "tools" / "mvfind" / "fixtures";

class MvfindSampleFixtureTest : public MvfindFixture {};

TEST_F(MvfindSampleFixtureTest, DISABLED_WriteSampleCatalogFixture) {
  BuildCatalog(kSampleCards);
  fs::create_directories(kFixtures);
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "vol-idx.xdf")
      fs::copy_file(entry.path(), kFixtures / entry.path().filename(), fs::copy_options::overwrite_existing);
}

TEST_F(MvfindSampleFixtureTest, TheFixtureHoldsTheSampleCardsInBothIndexes) {
  std::filesystem::copy_file(fs::path(MV_SOURCE_DIR) / "data" / "vol-idx.xdf", dir / "vol-idx.xdf");
  for (const auto& entry : fs::directory_iterator(kFixtures)) fs::copy_file(entry.path(), dir / entry.path().filename());
  Catalog catalog(machine, nullptr);
  std::ostringstream all, category, file, err;
  EXPECT_EQ(RunOneShot(catalog, MvfindOptions{SearchKind::kText, ""}, all, err), 0);
  EXPECT_EQ(RunOneShot(catalog, MvfindOptions{SearchKind::kCategory, "GAM"}, category, err), 0);
  EXPECT_EQ(RunOneShot(catalog, MvfindOptions{SearchKind::kFile, "tetris.com"}, file, err), 0);
  std::string lines;
  for (const std::string& l : kSampleOneShotLines) lines += l + "\n";
  EXPECT_EQ(all.str(), lines);
  EXPECT_EQ(category.str(), kSampleOneShotLines[2] + "\n" + kSampleOneShotLines[3] + "\n");
  EXPECT_EQ(file.str(), kSampleOneShotLines[5] + "\n");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace mv::test
