// A finished file renamed over the old one: the directory is synced as well, so a power cut
// cannot bring the old file back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_file_io.h"
#include "platform/machine/machine.h"
#include "tests/temp_files.h"

namespace vpc {
namespace {

struct SyncLog : HostFileIo {
  std::vector<bool> syncedDirectory;  // one entry per fsync: whether it was a directory's
  int fsync(int fd) override {
    struct stat st {};
    syncedDirectory.push_back(fstat(fd, &st) == 0 && S_ISDIR(st.st_mode));
    return HostFileIo::fsync(fd);
  }
};

TEST(DosRename, ReplacingAFileSyncsItsDirectoryAndAPlainRenameDoesNot) {
  test::TempDir tmp("dos_rename_test");
  test::spill(tmp.root / "userinfo.dat", "old\r\n");
  test::spill(tmp.root / "userinfo.$$$", "new\r\n");
  test::spill(tmp.root / "a.txt", "a");
  ManualClock clock;
  Machine machine(clock);
  SyncLog io;
  DosConfig config;
  config.drives['C'] = DosDrive{tmp.root.string(), false};
  config.fileIo = &io;
  Dos dos(machine, config);

  ASSERT_EQ(dos.rename("A.TXT", "B.TXT"), DosError::kNone);
  EXPECT_TRUE(io.syncedDirectory.empty());
  ASSERT_EQ(dos.rename("USERINFO.$$$", "USERINFO.DAT", true), DosError::kNone);
  EXPECT_EQ(io.syncedDirectory, std::vector<bool>{true});
  EXPECT_EQ(test::slurp(tmp.root / "userinfo.dat"), "new\r\n");
}

}  // namespace
}  // namespace vpc
