// The converter on a disk that fills up part way through a run, at every point up to the close:
// the run says so, and once cardfix has run the catalog checks whole with every card it had.
#include <map>

#include "cards/card_recovery.h"
#include "index/catalog_check.h"
#include "index/index_repair.h"
#include "tests/tools/catalog_tool_fixture.h"
#include "tests/tools/filling_disk.h"
#include "tools/mvconv/converter.h"

namespace mv::test {
namespace {

struct ConverterDiskFullTest : CatalogToolFixture {
  // Notes whether the operator's screen showed an add's failure while the run went on: "disk
  // full" from the card file, the key-failure text when an index file could not be written.
  launch::ToolResult Run(bool* saidDiskFull = nullptr) {
    LineHook hook;
    hook.each = [&](const launch::ToolCounts&) {
      for (int r = 0; r < 25 && saidDiskFull; ++r) {
        const std::string row = screen->rowText(r);
        if (row.find("disk full") != std::string::npos || row.find("found") != std::string::npos)
          *saidDiskFull = true;
      }
    };
    CatalogTool tool(machine, *screen, &hook);
    return ConverterMain(tool);
  }
  void WriteList(int first, int count) {
    std::string text = "~! GAM GAMES\r\n";
    for (int i = first; i < first + count; ++i) text += "FILE" + std::to_string(i) + ".ZIP 100 01/02/93\r\n";
    Write("allfiles.txt", text);
  }
};

TEST_F(ConverterDiskFullTest, EveryPointOfARunLeavesTheOldCardsWhole) {
  // The catalog before: five cards.
  WriteList(0, 5);
  ASSERT_EQ(Run().failure, "");
  std::map<std::string, std::string> before;
  for (const char* name : {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02"}) before[name] = Read(name);

  for (int64_t budget = 0; budget <= 6000; budget += 250) {
    SCOPED_TRACE("disk full after " + std::to_string(budget) + " bytes");
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("~", 0) == 0) fs::remove(e.path());
    for (const auto& [name, bytes] : before) Write(name, bytes);
    WriteList(5, 40);
    FillingDisk disk;
    disk.budget = budget;
    StartPc(nullptr, &disk);
    bool saidDiskFull = false;
    launch::ToolResult r = Run(&saidDiskFull);
    // A run the disk stopped says so: on the screen as its adds fail, or as its last word.
    if (disk.budget == 0) {
      EXPECT_TRUE(saidDiskFull || !r.failure.empty() || !r.warning.empty()) << "no status";
    }

    // cardfix, with room again.
    StartPc();
    DosIo io(machine);
    RecoverCardFile(io, "VOL-IDX.CRD");
    CardLayout master = CardLayout::Build(kMasterCard);
    IndexRepair repair = RepairIndexes(io, "VOL-IDX.CRD", "VOL-IDX.XDF", master);
    CatalogCheck check = CheckCatalog(io, "VOL-IDX.CRD", "VOL-IDX.XDF", master);
    EXPECT_TRUE(check.ok()) << DescribeCatalogCheck(check, "VOL-IDX.CRD");
    std::vector<std::string> names = FileNames();
    ASSERT_GE(names.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(names[size_t(i)], "FILE" + std::to_string(i) + ".ZIP");
  }
}

}  // namespace
}  // namespace mv::test
