// Several files synced by one call through the kernel's ring: each gets its own answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/sync_ring.h"
#include "tests/temp_files.h"

namespace vpc {
namespace {

TEST(SyncRing, EveryDescriptorGetsItsOwnAnswerOverSeveralRounds) {
  SyncRing ring;
  if (!ring.ok()) GTEST_SKIP() << "this kernel offers no io_uring";
  test::TempDir tmp("sync_ring_test");
  std::vector<int> fds;
  for (unsigned i = 0; i < SyncRing::kEntries + 3; ++i) {
    int fd = open((tmp.root / ("f" + std::to_string(i))).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "card", 4), 4);
    fds.push_back(fd);
  }
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // A pipe cannot be synced and a closed descriptor is no file: the others are synced all the same.
  const int closed = open(tmp.root.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(closed, 0);
  close(closed);
  std::vector<int> asked = fds;
  asked.insert(asked.begin() + 2, pipeFds[0]);
  asked.insert(asked.begin() + SyncRing::kEntries + 1, closed);
  std::vector<int> results;
  ASSERT_TRUE(ring.syncAll(asked, results));
  ASSERT_EQ(results.size(), asked.size());
  for (size_t i = 0; i < asked.size(); ++i) {
    const int expected = asked[i] == pipeFds[0] ? EINVAL : asked[i] == closed ? EBADF : 0;
    EXPECT_EQ(results[i], expected) << "descriptor " << i;
  }
  // The ring goes on serving after answers of every kind.
  ASSERT_TRUE(ring.syncAll({fds[0], fds[1]}, results));
  EXPECT_EQ(results, (std::vector<int>{0, 0}));
  for (int fd : fds) close(fd);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
}  // namespace vpc
