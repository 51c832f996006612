// A file's first page read through a shared mapping of it: what other programs write, cut or
// replace shows at the next read exactly as a read of the file would show it, and no host read is
// made while the file reaches past that page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/host/mapped_copy.h"
#include "tests/temp_files.h"

namespace vpc {
namespace {

namespace fs = std::filesystem;
using test::spill;
using test::TempDir;

// The host's reads, counted; mapping allowed.
struct CountedReads : HostFileIo {
  int preads = 0;
  ssize_t pread(int fd, void* buf, size_t n, off_t at) override {
    ++preads;
    return HostFileIo::pread(fd, buf, n, at);
  }
};

struct DosHeadPageTest : ::testing::Test {
  TempDir tmp{"dos_head_page_test"};
  fs::path file = tmp.root / "cat.idx";
  size_t page = size_t(sysconf(_SC_PAGESIZE));
  ManualClock clock;
  Machine machine{clock};
  CountedReads io;
  std::unique_ptr<Dos> dos;
  uint16_t handle = 0;

  DosHeadPageTest() {
    spill(file, std::string(3 * page, 'a'));
    DosConfig config;
    config.drives['C'] = DosDrive{tmp.root.string(), false};
    config.fileIo = &io;
    dos = std::make_unique<Dos>(machine, std::move(config));
    EXPECT_EQ(dos->open("C:\\CAT.IDX", 0, handle), DosError::kNone);
  }

  // `n` bytes from the start as DOS reads them after a seek there.
  std::string ReadHead(uint16_t n) {
    uint32_t position = 0;
    EXPECT_EQ(dos->seek(handle, SeekMethod::kFromStart, 0, position), DosError::kNone);
    std::string bytes(n, '\0');
    uint16_t done = 0;
    EXPECT_EQ(dos->read(handle, bytes.data(), n, done), DosError::kNone);
    bytes.resize(done);
    return bytes;
  }
  // Another program writes into the file in place.
  void WriteAt(off_t at, const std::string& bytes) {
    int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
    close(fd);
  }
};

TEST_F(DosHeadPageTest, ReadsOfTheFirstPageShowWhatAnotherProgramDidToTheFileSince) {
  EXPECT_EQ(ReadHead(51), std::string(51, 'a'));
  const int before = io.preads;
  WriteAt(0, "NEW");
  EXPECT_EQ(ReadHead(5), "NEWaa");
  WriteAt(off_t(page) - 2, "XYZ");  // across the end of the first page: that part from the file
  EXPECT_EQ(ReadHead(uint16_t(page)).substr(page - 3), "aXY");
  EXPECT_EQ(io.preads, before);

  // Cut short: the read ends where the file now does.
  ASSERT_EQ(truncate(file.c_str(), 100), 0);
  std::string head = ReadHead(200);
  EXPECT_EQ(head, "NEW" + std::string(97, 'a'));
  // Emptied (the mapped pages are gone altogether), then written anew.
  ASSERT_EQ(truncate(file.c_str(), 0), 0);
  EXPECT_EQ(ReadHead(10), "");
  spill(file, std::string(2 * page + 7, 'b'));
  EXPECT_EQ(ReadHead(10), std::string(10, 'b'));
  // Once DOS has seen the file reach past its first page, the mapping serves again.
  uint32_t size = 0;
  ASSERT_EQ(dos->seek(handle, SeekMethod::kFromEnd, 0, size), DosError::kNone);
  EXPECT_EQ(size, 2 * page + 7);
  const int again = io.preads;
  WriteAt(1, "c");
  EXPECT_EQ(ReadHead(3), "bcb");
  EXPECT_EQ(io.preads, again);

  // Replaced by a file of another name: the open handle reads the file it opened, as DOS on a
  // host file always has; opened again, the new one.
  spill(tmp.root / "cat.new", std::string(2 * page, 'd'));
  fs::rename(tmp.root / "cat.new", file);
  EXPECT_EQ(ReadHead(3), "bcb");
  EXPECT_EQ(dos->close(handle), DosError::kNone);
  ASSERT_EQ(dos->open("C:\\CAT.IDX", 0, handle), DosError::kNone);
  EXPECT_EQ(ReadHead(3), "ddd");
}

// A read that crossed the page's end filled the read buffer from inside the page; a step back
// into the page then reads the mapping, not the buffer's older copy.
TEST_F(DosHeadPageTest, AStepBackIntoThePageAfterABufferedReadSeesAnotherProgramsWrite) {
  uint32_t position = 0;
  ASSERT_EQ(dos->seek(handle, SeekMethod::kFromStart, int32_t(page - 10), position), DosError::kNone);
  char bytes[20];
  uint16_t done = 0;
  ASSERT_EQ(dos->read(handle, bytes, 5, done), DosError::kNone);
  ASSERT_EQ(dos->read(handle, bytes, 20, done), DosError::kNone);  // page - 5 to page + 15
  {
    int other = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::pwrite(other, "zzzzz", 5, off_t(page - 5)), 5);
    ::close(other);
  }
  ASSERT_EQ(dos->seek(handle, SeekMethod::kFromCurrent, -20, position), DosError::kNone);
  ASSERT_EQ(dos->read(handle, bytes, 5, done), DosError::kNone);
  EXPECT_EQ(std::string(bytes, done), "zzzzz");
}

TEST(MappedCopyDeathTest, ASigbusOutsideAGuardedCopyStillEndsTheProgram) {
  TempDir tmp{"mapped_copy_test"};
  const fs::path empty = tmp.root / "empty";
  spill(empty, "");
  EXPECT_DEATH(
      {
        GuardMappedCopies();
        int fd = ::open(empty.c_str(), O_RDONLY);
        void* at = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        if (at != MAP_FAILED) (void)*static_cast<volatile const char*>(at);
      },
      "");
}

}  // namespace
}  // namespace vpc
