// The catalog builder on a disk that fills up at points through its adds and its close: the
// operator is told, the run ends in order, the inputs are untouched, and once cardfix has run the
// catalog checks whole with the old cards and every card the run counted as added.
#include <map>
#include <vector>

#include "cards/card_recovery.h"
#include "cards/commit_log.h"
#include "index/catalog_check.h"
#include "index/index_repair.h"
#include "tests/tools/catalog_tool_fixture.h"
#include "tests/tools/filling_disk.h"
#include "tools/mvbuild/builder.h"

namespace mv::test {
namespace {

constexpr int kOldCards = 5, kNewCards = 20;

// The texts of a failed add in the builder's status box.
const char* const kAddFailures[] = {"disk full", "disk error", "found", "error occuredd", "file not open"};

struct BuilderDiskFullTest : CatalogToolFixture {
  struct Seen {
    bool toldOnScreen = false;
    uint32_t linesRead = 0, cardsAdded = 0;
    std::vector<int64_t> grownAfterCard;  // how much the files had grown once card n+1 was in
  };

  launch::ToolResult Run(Seen& seen, const FillingDisk* disk = nullptr) {
    LineHook hook;
    hook.each = [&](const launch::ToolCounts& counts) {
      seen.linesRead = counts.linesRead;
      seen.cardsAdded = counts.cardsAdded;
      if (disk && counts.cardsAdded > seen.grownAfterCard.size()) seen.grownAfterCard.push_back(disk->grown);
      for (int r = 0; r < 25; ++r)
        for (const char* text : kAddFailures)
          if (screen->rowText(r).find(text) != std::string::npos) seen.toldOnScreen = true;
    };
    CatalogTool tool(machine, *screen, &hook);
    return BuilderMain(tool);
  }
  void WriteVolume(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i)
      text += VolumeLine("FILE" + std::to_string(i) + ".ZIP 100", "01-02-93", "file " + std::to_string(i), "GA") +
              "\r\n";
    Write("volindex.cat", text);
  }
  // The files as they were before the run, and nothing of a run since.
  void PutBack(const std::map<std::string, std::string>& before) {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("~", 0) == 0) fs::remove(e.path());
    for (const auto& [name, bytes] : before) Write(name, bytes);
  }
};

TEST_F(BuilderDiskFullTest, AddsAndCloseOnAFullDiskLoseNoCardCounted) {
  Write("lidx.def", "D1 B000\r\nD2 M000\r\nD3 T000\r\n");
  WriteVolume(0, kOldCards);
  Seen first;
  ASSERT_EQ(Run(first).failure, "");
  WriteVolume(kOldCards, kNewCards);
  std::map<std::string, std::string> before;
  for (const char* name : {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02", "vol-idx.xdf", "lidx.def", "volindex.cat"})
    before[name] = Read(name);

  // The same run with room: how much the files have grown after each card, and by the close.
  FillingDisk measure;
  StartPc(nullptr, &measure);
  Seen whole;
  ASSERT_EQ(Run(whole, &measure).failure, "");
  ASSERT_EQ(whole.cardsAdded, uint32_t(kNewCards));
  const std::vector<int64_t>& grown = whole.grownAfterCard;
  ASSERT_EQ(grown.size(), size_t(kNewCards));
  const int64_t lastAdd = grown[kNewCards - 1], closed = measure.grown;
  ASSERT_GT(closed, lastAdd) << "the close writes nothing new: the table misses it";

  const struct {
    const char* point;
    int64_t budget;
  } kPoints[] = {
      {"before anything", 0},  // the catalog's work file cannot be made: it does not open
      {"in the second card", (grown[0] + grown[1]) / 2},
      {"in the tenth card", (grown[8] + grown[9]) / 2},
      {"in the last card", (grown[kNewCards - 2] + lastAdd) / 2},
      {"at the close's first byte", lastAdd},
      {"at the close's second byte", lastAdd + 1},
      {"in the close", (lastAdd + closed) / 2},
      {"at the close's last byte", closed - 1},
  };
  for (const auto& [point, budget] : kPoints) {
    SCOPED_TRACE(std::string("disk full ") + point + " (" + std::to_string(budget) + " bytes free)");
    PutBack(before);
    FillingDisk disk;
    disk.budget = budget;
    StartPc(nullptr, &disk);
    Seen seen;
    launch::ToolResult r = Run(seen);
    EXPECT_TRUE(seen.toldOnScreen || !r.failure.empty() || !r.warning.empty()) << "the operator was not told";
    // In order: a run whose catalog opened went through its whole list and closed; a close the
    // disk stopped is the run's failure.
    if (r.hasTotals) {
      EXPECT_EQ(r.totals.linesRead, whole.linesRead);
    } else {
      EXPECT_NE(r.failure, "");
    }
    if (budget >= lastAdd) {
      EXPECT_NE(r.failure.find("was not closed whole"), std::string::npos) << r.failure;
    }
    for (const char* input : {"lidx.def", "volindex.cat", "vol-idx.xdf"}) EXPECT_EQ(Read(input), before[input]) << input;

    // cardfix, with room again.
    StartPc();
    DosIo io(machine);
    uint32_t replayed = 0;
    ASSERT_NE(ReplayCommitLog(io, "VOL-IDX.CRD", replayed), ReplayStatus::kFailed);
    RecoverCardFile(io, "VOL-IDX.CRD");
    CardLayout master = CardLayout::Build(kMasterCard);
    RepairIndexes(io, "VOL-IDX.CRD", "VOL-IDX.XDF", master);
    CatalogCheck check = CheckCatalog(io, "VOL-IDX.CRD", "VOL-IDX.XDF", master);
    EXPECT_TRUE(check.ok()) << DescribeCatalogCheck(check, "VOL-IDX.CRD");
    std::vector<std::string> names = FileNames();
    ASSERT_GE(names.size(), size_t(kOldCards) + seen.cardsAdded) << seen.cardsAdded << " counted as added";
    for (size_t i = 0; i < kOldCards + seen.cardsAdded; ++i) EXPECT_EQ(names[i], "FILE" + std::to_string(i) + ".ZIP");
  }
}

}  // namespace
}  // namespace mv::test
