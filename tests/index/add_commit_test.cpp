// An add is durable when it returns: the card file, its work file and every index file are synced
// after the add's last write to them.
#include <unistd.h>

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

}  // namespace
}  // namespace mv
