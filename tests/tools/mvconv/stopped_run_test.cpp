// The converter stopped dead at every point of a run: before and after each write that reaches
// the host, and inside each write that spans a page boundary (a killed process's write can end
// at one). Each state the files were in is put back and run through cardfix: the catalog must
// then check whole and hold the list's first cards in order, every card added before the stop
// and at most the one in flight besides.
#include <algorithm>
#include <map>

#include "cards/card_recovery.h"
#include "cards/commit_log.h"
#include "index/catalog_check.h"
#include "index/index_repair.h"
#include "platform/dos/host_file_io.h"
#include "tests/tools/catalog_tool_fixture.h"
#include "tools/mvconv/converter.h"

namespace mv::test {
namespace {

constexpr off_t kPage = 4096;

// The catalog's files as they stood at one moment of the run.
struct Moment {
  std::map<std::string, std::string> files;
  int cardsAdded = 0;
  std::string when;
};

// Takes a picture of the catalog's files around every write.
struct RecordingDisk : vpc::HostFileIo {
  fs::path dir;
  const int* cardsAdded = nullptr;
  std::vector<Moment> moments;

  static bool CatalogFile(const std::string& name) {
    return name.rfind("vol-idx.", 0) == 0 ? name != "vol-idx.xdf" : name.rfind("~lw~", 0) == 0;
  }
  void Take(const std::string& when) {
    Moment m;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (CatalogFile(name)) m.files[name] = vpc::test::slurp(e.path());
    }
    m.cardsAdded = *cardsAdded;
    m.when = when + " (" + std::to_string(m.cardsAdded) + " cards added)";
    if (moments.empty() || moments.back().files != m.files) moments.push_back(std::move(m));
  }
  static std::string FileOf(int fd) {
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string();
  }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    const std::string what = "write of " + std::to_string(n) + " at " + std::to_string(at) + " to " + FileOf(fd);
    Take("before " + what);
    const auto* bytes = static_cast<const uint8_t*>(buf);
    size_t written = 0;
    for (off_t boundary = (at / kPage + 1) * kPage; boundary < at + off_t(n); boundary += kPage) {
      const size_t part = size_t(boundary - at);
      if (HostFileIo::pwrite(fd, bytes + written, part - written, at + off_t(written)) != ssize_t(part - written))
        return -1;
      written = part;
      Take("inside " + what + ", up to " + std::to_string(boundary));
    }
    ssize_t r = HostFileIo::pwrite(fd, bytes + written, n - written, at + off_t(written));
    if (r < 0) return r;
    Take("after " + what);
    return r + ssize_t(written);
  }
  int ftruncate(int fd, off_t size) override {
    Take("before the cut of " + FileOf(fd) + " to " + std::to_string(size));
    int r = HostFileIo::ftruncate(fd, size);
    Take("after the cut of " + FileOf(fd));
    return r;
  }
};

struct StoppedRunTest : CatalogToolFixture {
  std::vector<std::string> names;

  launch::ToolResult Run(int* cardsAdded = nullptr) {
    LineHook hook;
    hook.each = [&](const launch::ToolCounts& counts) {
      if (cardsAdded) *cardsAdded = int(counts.cardsAdded);
    };
    CatalogTool tool(machine, *screen, &hook);
    return ConverterMain(tool);
  }
  void WriteList(int first, int count) {
    std::string text = "~! GAM GAMES\r\n";
    for (int i = first; i < first + count; ++i) {
      names.push_back("FILE" + std::to_string(i) + ".ZIP");
      text += names.back() + " 100 01/02/93\r\n";
    }
    Write("allfiles.txt", text);
  }
  void PutBack(const Moment& m) {
    for (const auto& e : fs::directory_iterator(dir))
      if (RecordingDisk::CatalogFile(e.path().filename().string())) fs::remove(e.path());
    for (const auto& [name, bytes] : m.files) Write(name, bytes);
  }
  // Every moment of a run that adds `count` cards to a catalog of `before`, through cardfix.
  void StopEverywhere(int before, int count) {
    if (before > 0) {
      WriteList(0, before);
      ASSERT_EQ(Run().failure, "");
    }
    WriteList(before, count);
    int cardsAdded = 0;
    RecordingDisk disk;
    disk.dir = dir;
    disk.cardsAdded = &cardsAdded;
    StartPc(nullptr, &disk);
    ASSERT_EQ(Run(&cardsAdded).failure, "");
    StartPc();
    ASSERT_GT(disk.moments.size(), size_t(count));
    for (const Moment& m : disk.moments) {
      SCOPED_TRACE("stopped " + m.when);
      PutBack(m);
      StartPc();
      DosIo io(machine);
      // As cardfix does: what the run committed through its log goes in first.
      uint32_t replayed = 0;
      ASSERT_NE(ReplayCommitLog(io, "VOL-IDX.CRD", replayed), ReplayStatus::kFailed);
      RecoveryResult recovered = RecoverCardFile(io, "VOL-IDX.CRD");
      // A card file cut short before its header is whole holds no card; the next run makes it anew.
      if (recovered.status == RecoveryStatus::kNotCardFile && before == 0 && m.cardsAdded == 0) continue;
      CardLayout master = CardLayout::Build(kMasterCard);
      // As cardfix does: the indexes are repaired once the card file is whole.
      if (recovered.status == RecoveryStatus::kRecovered || recovered.status == RecoveryStatus::kAlreadyWhole ||
          recovered.status == RecoveryStatus::kNoWorkFile)
        RepairIndexes(io, "VOL-IDX.CRD", "VOL-IDX.XDF", master);
      CatalogCheck check = CheckCatalog(io, "VOL-IDX.CRD", "VOL-IDX.XDF", master);
      EXPECT_TRUE(check.ok()) << DescribeRecovery(recovered, "VOL-IDX.CRD") << "\n"
                              << DescribeCatalogCheck(check, "VOL-IDX.CRD");
      if (!check.ok()) continue;
      std::vector<std::string> have = FileNames();
      const size_t least = size_t(before + m.cardsAdded);
      ASSERT_GE(have.size(), least);
      ASSERT_LE(have.size(), least + 1);
      ASSERT_TRUE(std::equal(have.begin(), have.end(), names.begin()));
    }
  }
};

TEST_F(StoppedRunTest, ANewCatalog) { StopEverywhere(0, 4); }

// The work file's entries reach its first page boundary while these cards go in.
TEST_F(StoppedRunTest, CardsAddedToACatalog) { StopEverywhere(334, 8); }

}  // namespace
}  // namespace mv::test
