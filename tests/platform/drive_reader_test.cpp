// A DriveReader against DOS itself: for a read-only host directory and for its disc image, every
// directory lists as find first / next lists it, and every file reads and seeks as through a
// handle; a link out of the drive stays refused, and a writable drive has no reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "tests/disc_image_fixture.h"

namespace vpc {
namespace {

namespace fs = std::filesystem;

// Runs each test on a fresh temporary tree that is mounted both as a host directory and as a disc
// image built from it. The helpers reduce a directory to a vector of entries and a file to one
// string, so the handle path and the reader path can be compared with a plain equality.
struct DriveReaderTest : ::testing::Test {
  // Members initialise in declaration order: tmp must exist before the two paths derived from it,
  // and clock before the machine that takes it.
  test::TempDir tmp{"drive_reader_test"};
  fs::path tree = tmp.root / "tree";
  fs::path image = tmp.root / "disc.iso";
  ManualClock clock;
  Machine machine{clock};
  std::unique_ptr<Dos> dos;

  // A failed ASSERT here leaves dos null, but gtest then skips the test body, so the tests use dos
  // without checking it.
  void SetUp() override {
    fs::create_directories(tree / "sub" / "deep");
    test::spill(tree / "readme.txt", "read me\r\n");
    test::spill(tree / "UPPER.TXT", "in capitals");
    // 153605 bytes is more than 16 bits can count, and with 5000-byte buffers takes 30 full reads
    // and one of 3605.
    test::spill(tree / "sub" / "big.bin", std::string(150 * 1024 + 5, 'b'));
    test::spill(tree / "sub" / "deep" / "a.b", "deep inside");
    test::spill(tmp.root / "outside.txt", "not on the drive");
    ASSERT_TRUE(test::makeDiscImage(tree, image));
    // The links are made after the image, so they exist only on the host directory drive D.
    fs::create_symlink(tmp.root / "outside.txt", tree / "out.txt");
    fs::create_symlink(tree / "readme.txt", tree / "in.txt");
    DosConfig config;
    config.drives['C'] = DosDrive{tmp.root.string(), false};
    config.drives['D'] = DosDrive{tree.string(), true};
    config.drives['E'] = DosDrive{image.string(), true};
    dos = std::make_unique<Dos>(machine, std::move(config));
  }

  // Any error ends the loop, so a failing findFirst gives an empty vector; callers must check for
  // that themselves.
  std::vector<FoundEntry> find(const std::string& pattern) {
    std::vector<FoundEntry> out;
    FindData f;
    for (DosError e = dos->findFirst(pattern, kAttrDirectory | kAttrReadOnly, f); e == DosError::kNone;
         e = dos->findNext(f))
      out.push_back(f.entry);
    return out;
  }

  // A file read through a handle: all of it, then the last 3 bytes after a seek from the end.
  std::string throughDos(const std::string& path) {
    uint16_t h = 0;
    if (dos->open(path, 0, h) != DosError::kNone) return "(no open)";
    std::string out;
    char buf[5000];
    // A successful read of zero bytes marks the end of the file. The buffer size has to fit the
    // 16-bit count.
    for (uint16_t done = 0; dos->read(h, buf, sizeof buf, done) == DosError::kNone && done;) out.append(buf, done);
    uint32_t at = 0;
    uint16_t done = 0;
    if (dos->seek(h, SeekMethod::kFromEnd, -3, at) == DosError::kNone &&
        dos->read(h, buf, 3, done) == DosError::kNone && done == 3)
      out += "|" + std::to_string(at) + std::string(buf, 3);
    dos->close(h);
    return out;
  }

  std::string throughReader(const DriveReader& reader, const std::string& dir, const std::string& name) {
    std::string location;
    ReaderFile file;
    // The directory call must come first, as it fills the location that open takes. The failure
    // text matches the one in throughDos, so a file that neither side opens compares equal.
    if (reader.directory(dir, location) != DosError::kNone || reader.open(location, name, file) != DosError::kNone)
      return "(no open)";
    std::string out;
    char buf[5000];
    for (ssize_t n; (n = file.read(buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    uint32_t at = 0;
    if (file.seek(SeekMethod::kFromEnd, -3, at) == DosError::kNone && file.read(buf, 3) == 3)
      out += "|" + std::to_string(at) + std::string(buf, 3);
    return out;
  }
};

// Order counts: the same entries in another sequence are unequal. The size check must stay first,
// because this form of std::equal reads as many elements from b as a holds.
bool SameEntries(const std::vector<FoundEntry>& a, const std::vector<FoundEntry>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const FoundEntry& x, const FoundEntry& y) {
           return x.name == y.name && x.attribute == y.attribute && x.time == y.time && x.date == y.date &&
                  x.size == y.size;
         });
}

TEST_F(DriveReaderTest, ListsAndReadsAsDosDoes) {
  EXPECT_EQ(dos->driveReader('C'), nullptr) << "a writable drive is left to DOS";
  EXPECT_EQ(dos->driveReader('F'), nullptr);
  for (char letter : {'D', 'E'}) {
    std::shared_ptr<const DriveReader> reader = dos->driveReader(letter);
    ASSERT_NE(reader, nullptr) << letter;
    const std::string drive = std::string(1, letter) + ":";
    // The empty string is the root: the pattern becomes D:\*.* there and D:\SUB\*.* one level
    // down.
    for (const char* dir : {"", "\\SUB", "\\SUB\\DEEP"}) {
      std::string location;
      ASSERT_EQ(reader->directory(dir, location), DosError::kNone) << drive << dir;
      std::vector<FoundEntry> listed;
      // The attribute mask has to match the one in find(), or the two lists could differ for that
      // reason alone.
      ASSERT_EQ(reader->list(location, kAttrDirectory | kAttrReadOnly, listed), DosError::kNone);
      const std::vector<FoundEntry> found = find(drive + dir + "\\*.*");
      EXPECT_FALSE(found.empty());
      EXPECT_TRUE(SameEntries(listed, found)) << drive << dir;
      for (const FoundEntry& e : found) {
        if (e.attribute & kAttrDirectory) continue;
        EXPECT_EQ(throughReader(*reader, dir, e.name), throughDos(drive + dir + "\\" + e.name)) << drive << dir << e.name;
      }
    }
    // Names are found case-blind; what is not there, or a directory, does not open.
    std::string root, location;
    ReaderFile file;
    ASSERT_EQ(reader->directory("", root), DosError::kNone);
    EXPECT_EQ(reader->open(root, "readme.txt", file), DosError::kNone);
    EXPECT_EQ(reader->open(root, "NOPE.TXT", file), DosError::kFileNotFound);
    EXPECT_EQ(reader->open(root, "SUB", file), DosError::kAccessDenied);
    EXPECT_EQ(reader->directory("\\NOPE", location), DosError::kPathNotFound);
  }
  // A link that leads out of the drive is refused as DOS refuses it; one inside reads its file.
  std::shared_ptr<const DriveReader> host = dos->driveReader('D');
  std::string root;
  ASSERT_EQ(host->directory("", root), DosError::kNone);
  ReaderFile file;
  EXPECT_EQ(host->open(root, "OUT.TXT", file), DosError::kAccessDenied);
  uint16_t h = 0;
  EXPECT_EQ(dos->open("D:\\OUT.TXT", 0, h), DosError::kAccessDenied);
  EXPECT_EQ(throughReader(*host, "", "IN.TXT"), throughDos("D:\\IN.TXT"));
  // The comparison above would also hold if both sides failed to open, so this pins the content: 9
  // bytes, a seek to 9 - 3 = 6, then the last three bytes.
  EXPECT_EQ(throughReader(*host, "", "IN.TXT"), "read me\r\n|6e\r\n");
}

TEST_F(DriveReaderTest, ThreadsReadBesideEachOther) {
  for (char letter : {'D', 'E'}) {
    std::shared_ptr<const DriveReader> reader = dos->driveReader(letter);
    ASSERT_NE(reader, nullptr);
    // A read on one thread sets the reference before any others start.
    const std::string expected = throughReader(*reader, "\\SUB", "BIG.BIN");
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element. The index is captured by value because the loop goes on changing it.
    std::vector<std::string> got(4);
    for (size_t i = 0; i < got.size(); ++i)
      threads.emplace_back([&, i] { got[i] = throughReader(*reader, "\\SUB", "BIG.BIN"); });
    // Joining all threads first makes their results visible here and lets the strings be read
    // without a race.
    for (std::thread& t : threads) t.join();
    for (const std::string& g : got) EXPECT_EQ(g, expected) << letter;
  }
}

}  // namespace
}  // namespace vpc
