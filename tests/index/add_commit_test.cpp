// An add is durable when it returns: the card file, its work file and every index file are synced
// after the add's last write to them. A program that only reads syncs nothing.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <set>
#include <utility>

#include "index_fixture.h"

namespace mv {
namespace {

// The host writes and syncs, in order, by file name.
struct WriteSyncLog : vpc::HostFileIo {
  std::mutex m;
  std::vector<std::pair<char, std::string>> events;  // 'w' a write, 's' a sync

  static std::string Name(int fd) {
    char target[PATH_MAX];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 ? fs::path(std::string(target, size_t(n))).filename().string() : "?";
  }
  void Note(char what, int fd) {
    std::lock_guard lock(m);  // syncs come from helper threads too
    events.emplace_back(what, Name(fd));
  }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    Note('w', fd);
    return HostFileIo::pwrite(fd, buf, n, at);
  }
  int fsync(int fd) override {
    Note('s', fd);
    return HostFileIo::fsync(fd);
  }
};

class AddCommitTest : public IndexFixture {
 protected:
  AddCommitTest() {
    engine.reset();
    store.reset();
    hostIo = &log;
    StartBareDos();
    store = std::make_unique<CardStore>(machine);
    engine = std::make_unique<IndexEngine>(*store);
  }
  WriteSyncLog log;
};

TEST_F(AddCommitTest, EveryFileAnAddWritesIsSyncedAfterItsLastWrite) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  for (const char* name : {"game.zip", "util.zip", "arj.exe"}) {
    log.events.clear();
    ASSERT_EQ(Add(file, name, "GAM"), IndexStatus::kDone);
    std::set<std::string> written, synced;
    for (const auto& [what, file] : log.events) {
      if (what == 'w') {
        written.insert(file);
        synced.erase(file);  // a write after the sync would not be durable
      } else {
        synced.insert(file);
      }
    }
    EXPECT_EQ(written, (std::set<std::string>{"vol-idx.crd", "~lw~1", "vol-idx.x01", "vol-idx.x02"})) << name;
    EXPECT_EQ(synced, written) << name;
  }
  ASSERT_EQ(Close(file), IndexStatus::kDone);
}

// Reading syncs nothing; the first change flushes the work file's copy of the index before it
// writes over the card file's own (else a crash could leave the index in neither).
TEST_F(AddCommitTest, OnlyAChangeFlushesTheWorkFileAndBeforeTheCardFileIsWritten) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  ASSERT_EQ(Add(file, "game.zip", "GAM"), IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);

  log.events.clear();
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  EXPECT_EQ(Move(file, 0x805, kMoveReadCard, "filename", "game.zip").result, IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  for (const auto& [what, name] : log.events) EXPECT_NE(what, 's') << name;

  log.events.clear();
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  ASSERT_EQ(Add(file, "util.zip", "GAM"), IndexStatus::kDone);
  auto first = [&](char what, const std::string& name) {
    return std::find(log.events.begin(), log.events.end(), std::pair(what, name)) - log.events.begin();
  };
  EXPECT_LT(first('s', "~lw~1"), first('w', "vol-idx.crd"));
  EXPECT_LT(first('w', "vol-idx.crd"), ptrdiff_t(log.events.size()));
  ASSERT_EQ(Close(file), IndexStatus::kDone);
}

}  // namespace
}  // namespace mv
