// An add is durable when it returns: after a power loss, whatever of the unsynced writes reached
// the disk, cardfix's steps (the commit log applied, the index area written back from the work
// file) give a whole catalog that holds every card whose add returned, in both indexes. A program
// that only reads syncs nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "cards/card_file_check.h"
#include "cards/card_recovery.h"
#include "cards/commit_log.h"
#include "index/catalog_check.h"
#include "index/index_repair.h"
#include "index_fixture.h"

namespace mv {
namespace {

// Each file's bytes as of its last sync, which is all a power loss is sure to leave.
struct PowerLossDisk : vpc::HostFileIo {
  std::mutex m;  // syncs come from helper threads too
  std::map<std::string, std::optional<Bytes>> synced;  // by host path; nothing: never synced
  std::map<std::string, int> syncs;                    // by file name
  std::vector<std::pair<char, std::string>> events;    // 'w' a write, 's' a sync, by file name

  static std::string PathOf(int fd) {
    char target[PATH_MAX];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
  }
  void Wrote(int fd) {
    std::lock_guard lock(m);
    synced.try_emplace(PathOf(fd));
    events.emplace_back('w', fs::path(PathOf(fd)).filename().string());
  }
  void Synced(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;  // a directory's entries
    Bytes bytes(size_t(st.st_size));
    if (::pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) return;
    const std::string path = PathOf(fd);
    std::lock_guard lock(m);
    synced[path] = std::move(bytes);
    ++syncs[fs::path(path).filename().string()];
    events.emplace_back('s', fs::path(path).filename().string());
  }
  // Past this many writes the program is as good as killed: nothing more reaches the disk.
  size_t writes = 0, stopAfter = SIZE_MAX;
  bool Stopped() { return ++writes > stopAfter; }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    if (Stopped()) return ssize_t(n);
    Wrote(fd);
    return HostFileIo::pwrite(fd, buf, n, at);
  }
  int ftruncate(int fd, off_t size) override {
    if (Stopped()) return 0;
    Wrote(fd);
    return HostFileIo::ftruncate(fd, size);
  }
  int fsync(int fd) override {
    if (writes > stopAfter) return 0;
    int r = HostFileIo::fsync(fd);
    Synced(fd);
    return r;
  }
  int fdatasync(int fd) override {
    if (writes > stopAfter) return 0;
    int r = HostFileIo::fdatasync(fd);
    Synced(fd);
    return r;
  }
  // The power goes: each written file is put back to its last synced bytes (one never synced is
  // gone), except those `kept` says reached the disk whole.
  void Lose(const std::function<bool(const std::string&)>& kept) {
    for (const auto& [path, bytes] : synced) {
      if (kept(fs::path(path).filename().string())) continue;
      if (bytes) WriteHostFile(path, *bytes);
      else fs::remove(path);
    }
  }
};

class AddCommitTest : public IndexFixture {
 protected:
  AddCommitTest() { PowerOn(); }

  // A program on a DOS whose disk keeps what a power loss would.
  void PowerOn() {
    engine.reset();
    store.reset();
    hostIo = &disk;
    StartBareDos();
    disk.synced.clear();
    disk.syncs.clear();
    disk.writes = 0;
    disk.stopAfter = SIZE_MAX;
    store = std::make_unique<CardStore>(machine);
    engine = std::make_unique<IndexEngine>(*store);
  }

  // The program is gone without its close (its memory with it), and so is the power.
  void PowerLoss(CardFile& file, const std::function<bool(const std::string&)>& kept) {
    file = CardFile{};
    engine.reset();
    store.reset();
    hostIo = nullptr;
    StartBareDos();  // the old DOS's files close, and their locks go
    disk.Lose(kept);
    store = std::make_unique<CardStore>(machine);
    engine = std::make_unique<IndexEngine>(*store);
  }

  // Every card is found by its file name and in the category walk, and the catalog checks whole.
  void ExpectCatalogHolds(const std::vector<std::string>& names, const std::string& stem = "VOL-IDX") {
    const std::string card = "C:\\" + stem + ".CRD", index = "C:\\" + stem + ".XDF";
    CatalogCheck check = CheckCatalog(store->dos(), card, index, master);
    EXPECT_TRUE(check.ok()) << DescribeCatalogCheck(check, card);
    CardFile file;
    ASSERT_EQ(Open(file, kOpenExisting, card.c_str(), index.c_str()), IndexStatus::kDone);
    for (const std::string& name : names) {
      Moved m = Move(file, 0x805, kMoveReadCard, "filename", name);
      ASSERT_EQ(m.result, IndexStatus::kDone) << name;
      EXPECT_EQ(Field(*file.layout, "filename"), name);
    }
    size_t walked = 0;
    for (Moved m = Move(file, kIndexFirst, kMoveReadCard, "category list"); m.result == IndexStatus::kDone;) {
      ++walked;
      m = Move(file, kIndexNext, kMoveReadCard, "category list");
      if (m.position == PositionStatus::kLast) break;
    }
    EXPECT_EQ(walked, names.size());
    EXPECT_EQ(Close(file), IndexStatus::kDone);
  }

  // Adds `count` cards, each returning done.
  std::vector<std::string> AddCards(CardFile& file, size_t count, size_t from = 0) {
    static const char* kCategories[] = {"GAM", "UTL", "DOC"};
    std::vector<std::string> names;
    for (size_t i = from; i < from + count; ++i) {
      names.push_back("F" + std::to_string(10000 + i * 7919 % 10000) + ".ZIP");
      EXPECT_EQ(Add(file, names.back(), kCategories[i % 3]), IndexStatus::kDone) << names.back();
    }
    return names;
  }

  PowerLossDisk disk;
};

TEST_F(AddCommitTest, EveryAddThatReturnedSurvivesAPowerLoss) {
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> kept;
  };
  const std::vector<Case> cases{
      {"no unsynced write reached the disk", [](const std::string&) { return false; }},
      {"all of them did (the program was killed)", [](const std::string&) { return true; }},
      {"only the card file's and the work file's did",
       [](const std::string& name) { return name == "vol-idx.crd" || name.starts_with("~lw~"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    PowerOn();
    WriteDefinition("vol-idx.xdf", CatalogDefinition());
    CardFile file;
    ASSERT_EQ(Open(file), IndexStatus::kDone);
    // Enough cards that the log fills and starts again from its head, syncing the files.
    const std::vector<std::string> names = AddCards(file, 400);
    EXPECT_GE(disk.syncs["vol-idx.x01"], 3) << "made, log started, log full";
    PowerLoss(file, c.kept);
    // The check says what waits in the log, and that cardfix applies it.
    const CardFileCheck check = CheckCardFile(store->dos(), "C:\\VOL-IDX.CRD", master);
    EXPECT_TRUE(std::any_of(check.problems.begin(), check.problems.end(), [](const std::string& p) {
      return p.starts_with("commit log VOL-IDX.~LG beside it holds ") && p.ends_with("(run cardfix: it applies them first)");
    })) << DescribeCatalogCheck(CheckCatalog(store->dos(), "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master), "VOL-IDX.CRD");
    uint32_t replayed = 0;
    EXPECT_EQ(ReplayCommitLog(store->dos(), "C:\\VOL-IDX.CRD", replayed), ReplayStatus::kApplied);
    EXPECT_GT(replayed, 0u);
    EXPECT_FALSE(fs::exists(dir / "vol-idx.~lg"));
    EXPECT_EQ(RecoverCardFile(store->dos(), "C:\\VOL-IDX.CRD").status, RecoveryStatus::kRecovered);
    ExpectCatalogHolds(names);
  }
}

// A stop anywhere in an add, even one that meets a full log, leaves all of the add in the log or
// none of it in the files: the replay finishes it or there is nothing to undo, and the work file
// is the header's index area exactly, with no card in flight to take out.
TEST_F(AddCommitTest, AStopAnywhereInAnAddLeavesNothingToGuess) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  // A first run: the writes each add makes, and the first add that meets a full log.
  std::vector<size_t> writesAfter{disk.writes};
  size_t full = 0;
  for (size_t i = 0; i < 400 && full == 0; ++i) {
    const int syncs = disk.syncs["vol-idx.x01"];
    AddCards(file, 1, i);
    writesAfter.push_back(disk.writes);
    if (i > 0 && disk.syncs["vol-idx.x01"] > syncs) full = i;
  }
  ASSERT_NE(full, 0u);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  const size_t first = writesAfter[full] + 1, last = writesAfter[full + 1];
  for (size_t stop = first; stop <= last; stop += std::max<size_t>(1, (last - first) / 12)) {
    SCOPED_TRACE("stopped after write " + std::to_string(stop));
    fs::remove_all(dir);
    fs::create_directories(dir);
    PowerOn();
    WriteDefinition("vol-idx.xdf", CatalogDefinition());
    ASSERT_EQ(Open(file), IndexStatus::kDone);
    disk.stopAfter = stop;
    std::vector<std::string> names = AddCards(file, full, 0);
    FillMaster(*file.layout, "LAST.ZIP", "GAM");
    IndexStatus s = IndexStatus::kDone;
    std::string message;
    engine->RMS_ADD_ITEM(file, s, message);
    PowerLoss(file, [](const std::string&) { return true; });
    uint32_t replayed = 0;
    ASSERT_NE(ReplayCommitLog(store->dos(), "C:\\VOL-IDX.CRD", replayed), ReplayStatus::kFailed);
    const RecoveryResult recovered = RecoverCardFile(store->dos(), "C:\\VOL-IDX.CRD");
    EXPECT_EQ(recovered.status, RecoveryStatus::kRecovered) << DescribeRecovery(recovered, "VOL-IDX.CRD");
    EXPECT_FALSE(recovered.cardInFlightLeftOut);
    if (recovered.cards == names.size() + 1) names.push_back("LAST.ZIP");
    EXPECT_EQ(recovered.cards, names.size());
    ExpectCatalogHolds(names);
  }
}

TEST_F(AddCommitTest, ARecordThatFailsItsCheckEndsTheLog) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  std::vector<std::string> names = AddCards(file, 20);
  PowerLoss(file, [](const std::string&) { return false; });
  // The last record's final byte is damaged, as a write cut short by the power would leave it.
  Bytes log = ReadHostFile(dir / "vol-idx.~lg");
  size_t at = kLogHeadSize, last = 0;
  for (uint32_t length; (length = uint32_t(log[at + 8] | log[at + 9] << 8 | log[at + 10] << 16 | log[at + 11] << 24)) != 0 &&
                        log[at] == 'M';
       at += 16 + length)
    last = at + 16 + length - 1;
  ASSERT_NE(last, 0u);
  log[last] ^= 0xFF;
  WriteHostFile(dir / "vol-idx.~lg", log);
  uint32_t replayed = 0;
  EXPECT_EQ(ReplayCommitLog(store->dos(), "C:\\VOL-IDX.CRD", replayed), ReplayStatus::kApplied);
  EXPECT_EQ(replayed, 19u);
  EXPECT_EQ(RecoverCardFile(store->dos(), "C:\\VOL-IDX.CRD").status, RecoveryStatus::kRecovered);
  // The catalog is as it was after the nineteenth add: the twentieth never reached the disk.
  names.pop_back();
  ExpectCatalogHolds(names);
}

TEST_F(AddCommitTest, TwoCatalogsOfOneProgramEachLogTheirOwnWrites) {
  CardFile a, b;
  WriteDefinition("a.xdf", CatalogDefinition());
  WriteDefinition("b.xdf", CatalogDefinition());
  ASSERT_EQ(Open(a, kOpenOrCreate, "C:\\A.CRD", "C:\\A.XDF"), IndexStatus::kDone);
  ASSERT_EQ(Open(b, kOpenOrCreate, "C:\\B.CRD", "C:\\B.XDF"), IndexStatus::kDone);
  std::vector<std::string> inA, inB;
  for (size_t i = 0; i < 10; ++i) {
    for (const std::string& name : AddCards(a, 1, i)) inA.push_back(name);
    for (const std::string& name : AddCards(b, 1, 100 + i)) inB.push_back(name);
  }
  b = CardFile{};
  PowerLoss(a, [](const std::string&) { return false; });
  for (const char* card : {"C:\\A.CRD", "C:\\B.CRD"}) {
    uint32_t replayed = 0;
    EXPECT_EQ(ReplayCommitLog(store->dos(), card, replayed), ReplayStatus::kApplied) << card;
    EXPECT_EQ(replayed, 10u) << card;
    EXPECT_EQ(RecoverCardFile(store->dos(), card).status, RecoveryStatus::kRecovered) << card;
  }
  ExpectCatalogHolds(inA, "A");
  ExpectCatalogHolds(inB, "B");
}

TEST_F(AddCommitTest, ALogInUseIsLeftAloneAndANormalCloseLeavesNone) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  AddCards(file, 3);
  ASSERT_TRUE(fs::exists(dir / "vol-idx.~lg"));
  // Another program (its own DOS on the same directory) finds the log held, at once.
  vpc::DosConfig config;
  config.drives['C'] = vpc::DosDrive{dir.string(), false};
  vpc::ManualClock clock{vpc::DateTime{1995, 3, 15, 3, 10, 0, 0, 0}};
  vpc::Machine machine2{clock};
  vpc::Dos dos2(machine2, config);
  CardStore store2{machine2};
  uint32_t replayed = 0;
  EXPECT_EQ(ReplayCommitLog(store2.dos(), "C:\\VOL-IDX.CRD", replayed), ReplayStatus::kInUse);
  const CardFileCheck check = CheckCardFile(store2.dos(), "C:\\VOL-IDX.CRD", master);
  EXPECT_NE(std::find(check.notes.begin(), check.notes.end(),
                      "commit log VOL-IDX.~LG beside it: a program has the file open and commits through it"),
            check.notes.end());
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  EXPECT_FALSE(fs::exists(dir / "vol-idx.~lg"));
  EXPECT_EQ(ReplayCommitLog(store2.dos(), "C:\\VOL-IDX.CRD", replayed), ReplayStatus::kNoLog);
}

// Reading syncs nothing; the first change flushes the work file's copy of the index before it
// writes over the card file's own (else a crash could leave the index in neither).
TEST_F(AddCommitTest, OnlyAChangeFlushesTheWorkFileAndBeforeTheCardFileIsWritten) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  ASSERT_EQ(Add(file, "game.zip", "GAM"), IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);

  disk.events.clear();
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  EXPECT_EQ(Move(file, 0x805, kMoveReadCard, "filename", "game.zip").result, IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  for (const auto& [what, name] : disk.events) EXPECT_NE(what, 's') << name;

  disk.events.clear();
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  ASSERT_EQ(Add(file, "util.zip", "GAM"), IndexStatus::kDone);
  auto first = [&](char what, const std::string& name) {
    return std::find(disk.events.begin(), disk.events.end(), std::pair(what, name)) - disk.events.begin();
  };
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  EXPECT_LT(first('s', "~lw~1"), first('w', "vol-idx.crd"));
  EXPECT_LT(first('w', "vol-idx.crd"), ptrdiff_t(disk.events.size()));
}

}  // namespace
}  // namespace mv
