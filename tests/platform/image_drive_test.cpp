/*
 * Each test here builds a small disc image from a scratch tree and works on it as drive D: through
 * the DOS file calls: opening, searching, seeking, copying out, refused changes and damaged discs.
 * SetUp writes the tree, makes the image and calls start, which puts a fresh Dos on top of it.
 * Tests that patch the image file call start again so that the changed records are the ones read.
 * readAll and find wrap the open/read/close and findFirst/findNext sequences and pass the DOS
 * error back through a reference.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/clock/clock.h"
#include "platform/config/virtual_pc.h"
#include "platform/dos/dos.h"
#include "platform/dos/drive_map.h"
#include "tests/disc_image_fixture.h"

namespace vpc {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::spill;
using test::TempDir;

// Because 7 is odd, i * 7 % 256 runs through all 256 values before it repeats: 0, 7, 14, and at i
// = 37 it wraps to 3. Data read from an offset wrong by less than 256 bytes therefore differs from
// what is expected.
std::string everyByte(size_t length) {
  std::string s(length, '\0');
  for (size_t i = 0; i < length; ++i) s[i] = char(i * 7 % 256);
  return s;
}

// A disc of a few files: names with and without extensions, a nested directory, a file of every
// byte value larger than the read buffer, and a long name that only Joliet and Rock Ridge carry.
struct ImageDriveTest : ::testing::Test {
  // Declaration order matters: tree and image are initialised from tmp.root, and machine from
  // clock. Destruction runs in reverse, so dos goes before the machine and clock it was built on.
  TempDir tmp{"image_drive_test"};
  fs::path tree = tmp.root / "tree";
  fs::path image = tmp.root / "disc.iso";
  ManualClock clock;
  Machine machine{clock};
  std::unique_ptr<Dos> dos;
  // 204817 bytes is 50 reads of 4096 plus 17, and 100 sectors of 2048 plus 17, so the file ends
  // inside both a buffer and a sector. It is also too long for a 16-bit count.
  const std::string bytes = everyByte(200 * 1024 + 17);
  const time_t stamp = 981173106;  // 2001-02-03 04:05:06 UTC

  void SetUp() override {
    fs::create_directories(tree / "sub" / "deep");
    spill(tree / "readme.txt", "read me\r\n");
    spill(tree / "noext", "no extension");
    spill(tree / "bytes.bin", bytes);
    spill(tree / "sub" / "deep" / "a.b", "deep inside");
    spill(tree / "Long File Name.text", "long");
    // The time has to be set before the image is made, since the directory record takes it from
    // the host file.
    utimbuf t{stamp, stamp};
    utime((tree / "readme.txt").c_str(), &t);
    // A fatal failure here leaves SetUp before start, with dos still null; GoogleTest then skips
    // the test body.
    ASSERT_TRUE(test::makeDiscImage(tree, image, "-R -J"));
    start();
  }

  void start() {
    // Without the reset, make_unique would construct the second Dos on the same machine while the
    // first was still alive.
    dos.reset();
    DosConfig config;
    config.drives['C'] = DosDrive{tmp.root.string(), false};
    config.drives['D'] = DosDrive{image.string(), false};  // read-only all the same
    dos = std::make_unique<Dos>(machine, std::move(config));
  }

  // An open failure gives an empty string; a read failure gives the bytes read up to then. In both
  // cases e holds the error, and the result of close is dropped so it can't hide one. A clean end
  // leaves kNone.
  std::string readAll(const std::string& path, DosError& e) {
    uint16_t h = 0;
    if ((e = dos->open(path, 0, h)) != DosError::kNone) return {};
    std::string out;
    char buf[4096];
    // A read of zero bytes with no error marks the end of the file. With full reads BYTES.BIN
    // takes 52 calls: 50 of 4096 bytes, one of 17 and one of 0.
    for (uint16_t done = 0;;) {
      if ((e = dos->read(h, buf, sizeof buf, done)) != DosError::kNone || done == 0) break;
      out.append(buf, done);
    }
    dos->close(h);
    return out;
  }

  // Running out of entries is the normal end of a search, so kNoMoreFiles is turned into kNone.
  // Other errors stay in e, along with whatever entries were collected first.
  std::vector<FoundEntry> find(const std::string& pattern, uint16_t attributes, DosError& e) {
    std::vector<FoundEntry> out;
    FindData f;
    // The same FindData must go through the whole loop, as findNext gets nothing else to tell it
    // which search to continue.
    for (e = dos->findFirst(pattern, attributes, f); e == DosError::kNone; e = dos->findNext(f))
      out.push_back(f.entry);
    if (e == DosError::kNoMoreFiles) e = DosError::kNone;
    return out;
  }
};

TEST_F(ImageDriveTest, FilesOpenCaseBlindUnderTheirPrimaryNames) {
  EXPECT_TRUE(dos->driveProblems().empty());
  struct Case {
    const char* path;
    std::string contents;
  } cases[] = {
      {"D:\\README.TXT", "read me\r\n"},     {"d:\\readme.txt", "read me\r\n"},
      {"D:/Sub/Deep/a.B", "deep inside"},    {"D:\\SUB\\..\\SUB\\DEEP\\A.B", "deep inside"},
      {"D:\\NOEXT", "no extension"},         {"D:\\NOEXT.", "no extension"},
      {"D:\\BYTES.BIN", bytes},
  };
  for (const Case& c : cases) {
    DosError e;
    EXPECT_EQ(readAll(c.path, e), c.contents) << c.path;
    EXPECT_EQ(e, DosError::kNone) << c.path;
  }
  // A path with a drive letter but no leading backslash starts from that drive's own current
  // directory, so D:a.b now means D:\SUB\DEEP\A.B.
  ASSERT_EQ(dos->changeDirectory("D:\\sub\\DEEP"), DosError::kNone);
  DosError e;
  EXPECT_EQ(readAll("D:a.b", e), "deep inside");
  // Neither the version suffix nor a long name is a DOS name.
  for (const char* missing : {"D:\\README.TXT;1", "D:\\LONG FILE NAME.TEXT", "D:\\SUB\\A.B", "D:\\..\\TREE"}) {
    // A.B exists only one level further down, in DEEP. The last path climbs above the root: the
    // host directory holding the image does have a "tree", which must not be reachable.
    readAll(missing, e);
    EXPECT_NE(e, DosError::kNone) << missing;
  }
}

TEST_F(ImageDriveTest, FindFirstAndNextShowTheDirectoryRecords) {
  DosError e;
  std::vector<FoundEntry> root = find("D:\\*.*", kAttrDirectory, e);
  ASSERT_EQ(e, DosError::kNone);
  std::vector<std::string> names;
  for (const FoundEntry& f : root) names.push_back(f.name);
  // Four files and SUB; the root has no "." or ".." entries.
  ASSERT_EQ(names.size(), 5u);
  // Entries arrive in the order of the disc's records, which ISO 9660 keeps sorted by name. The
  // shortened long name lands at index 1, and its exact spelling is left open.
  EXPECT_EQ(names[0], "BYTES.BIN");
  EXPECT_EQ(names[2], "NOEXT");
  EXPECT_EQ(names[3], "README.TXT");
  EXPECT_EQ(names[4], "SUB");
  EXPECT_EQ(names[1].find(' '), std::string::npos) << "the long name's primary form: " << names[1];
  for (const FoundEntry& f : root) {
    if (f.name == "SUB") {
      EXPECT_EQ(f.attribute, kAttrDirectory);
      EXPECT_EQ(f.size, 0u);
    } else {
      // The mask leaves other attribute bits free: a file must be read-only and must not be a
      // directory.
      EXPECT_EQ(f.attribute & (kAttrReadOnly | kAttrDirectory), kAttrReadOnly) << f.name;
    }
    if (f.name == "BYTES.BIN") {
      EXPECT_EQ(f.size, bytes.size());
    }
    if (f.name == "README.TXT") {
      uint16_t time, date;
      // The expected words are computed from the host timestamp, so the time has to survive the
      // trip through the disc record and back into DOS form.
      dosTimeStamp(stamp, time, date);
      EXPECT_EQ(f.time, time);
      EXPECT_EQ(f.date, date);
    }
  }
  // Directories only when asked for; "." and ".." below the root; templates as on DOS.
  EXPECT_EQ(find("D:\\*.*", 0, e).size(), 4u);
  std::vector<FoundEntry> deep = find("D:\\SUB\\DEEP\\*.*", kAttrDirectory, e);
  ASSERT_EQ(deep.size(), 3u);
  EXPECT_EQ(deep[0].name, ".");
  EXPECT_EQ(deep[1].name, "..");
  EXPECT_EQ(deep[0].attribute, kAttrDirectory);
  EXPECT_EQ(deep[2].name, "A.B");
  EXPECT_EQ(deep[2].size, 11u);
  std::vector<FoundEntry> txt = find("d:\\r?adme.*", 0, e);
  ASSERT_EQ(txt.size(), 1u);
  EXPECT_EQ(txt[0].name, "README.TXT");
  EXPECT_TRUE(find("D:\\*.XYZ", 0, e).empty());
  EXPECT_TRUE(find("D:\\*.*", kAttrVolumeLabel, e).empty());
  FindData f;
  // A missing directory is a different error from a directory in which nothing matches.
  EXPECT_EQ(dos->findFirst("D:\\NOSUCH\\*.*", 0, f), DosError::kPathNotFound);
  uint16_t attributes = 0;
  EXPECT_EQ(dos->getAttributes("D:\\SUB", attributes), DosError::kNone);
  EXPECT_EQ(attributes, kAttrDirectory);
  EXPECT_EQ(dos->getAttributes("D:\\NOEXT", attributes), DosError::kNone);
  EXPECT_TRUE(attributes & kAttrReadOnly);
}

// Two handles are open at once, and README.TXT is read only after the other handle has moved
// about, which shows that each keeps its own position.
TEST_F(ImageDriveTest, SeeksAndReadsStayInsideTheFile) {
  uint16_t h = 0, other = 0, done = 0;
  ASSERT_EQ(dos->open("D:\\BYTES.BIN", 0, h), DosError::kNone);
  ASSERT_EQ(dos->open("D:\\README.TXT", 0, other), DosError::kNone);
  uint32_t position = 0;
  ASSERT_EQ(dos->seek(h, SeekMethod::kFromEnd, 0, position), DosError::kNone);
  EXPECT_EQ(position, bytes.size());
  char buf[64];
  EXPECT_EQ(dos->read(h, buf, sizeof buf, done), DosError::kNone);
  EXPECT_EQ(done, 0) << "nothing past the end, though the image goes on";
  // From position 204807 a request for 64 bytes yields just the 10 that are left.
  ASSERT_EQ(dos->seek(h, SeekMethod::kFromEnd, -10, position), DosError::kNone);
  EXPECT_EQ(dos->read(h, buf, sizeof buf, done), DosError::kNone);
  EXPECT_EQ(std::string(buf, done), bytes.substr(bytes.size() - 10));
  // Offset 100000 lies 1696 bytes into sector 48 of the file and is beyond 16 bits, so the read
  // must start mid-sector.
  ASSERT_EQ(dos->seek(h, SeekMethod::kFromStart, 100000, position), DosError::kNone);
  EXPECT_EQ(dos->read(h, buf, 5, done), DosError::kNone);
  EXPECT_EQ(std::string(buf, done), bytes.substr(100000, 5));
  EXPECT_EQ(dos->read(other, buf, sizeof buf, done), DosError::kNone);
  EXPECT_EQ(std::string(buf, done), "read me\r\n");
  EXPECT_EQ(dos->lockRegion(h, 0, 10, RegionLock::kShared), DosError::kNone);
  EXPECT_EQ(dos->close(h), DosError::kNone);
  EXPECT_EQ(dos->close(other), DosError::kNone);
}

TEST_F(ImageDriveTest, EveryChangeIsRefusedAndTheImageStaysAsItWas) {
  const std::string before = slurp(image);
  uint16_t h = 0;
  // Access modes 1 and 2 are write and read/write; both are refused at open, before any write is
  // tried.
  EXPECT_EQ(dos->open("D:\\README.TXT", 1, h), DosError::kAccessDenied);
  EXPECT_EQ(dos->open("D:\\README.TXT", 2, h), DosError::kAccessDenied);
  EXPECT_EQ(dos->create("D:\\README.TXT", 0, h), DosError::kAccessDenied);
  EXPECT_EQ(dos->create("D:\\NEW.TXT", 0, h), DosError::kAccessDenied);
  EXPECT_EQ(dos->createNew("D:\\SUB\\NEW.TXT", 0, h), DosError::kAccessDenied);
  EXPECT_EQ(dos->remove("D:\\README.TXT"), DosError::kAccessDenied);
  EXPECT_EQ(dos->rename("D:\\README.TXT", "D:\\OTHER.TXT"), DosError::kAccessDenied);
  EXPECT_EQ(dos->setAttributes("D:\\README.TXT", 0), DosError::kAccessDenied);
  // Mode 0 asks only to read, but a directory can't be opened as a file.
  EXPECT_EQ(dos->open("D:\\SUB", 0, h), DosError::kAccessDenied);
  std::string host;
  EXPECT_EQ(dos->hostPath("D:\\README.TXT", host), DosError::kAccessDenied) << "no host file to hand out";
  EXPECT_EQ(slurp(image), before);
}

TEST_F(ImageDriveTest, CopiesAFileOutWhole) {
  fs::path out = tmp.root / "copy";
  UniqueFd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_EQ(dos->copyFile("D:\\BYTES.BIN", fd.get()), DosError::kNone);
  // The copy is read back by path while fd is still open, so copyFile must have written every byte
  // to the descriptor by the time it returns.
  EXPECT_EQ(slurp(out), bytes);
}

TEST_F(ImageDriveTest, ImagesThatAreNotISO9660AreRefusedWithTheReason) {
  fs::path notIso = tmp.root / "not.iso", cut = tmp.root / "cut.iso";
  spill(notIso, std::string(64 * 1024, 'x'));
  // The volume descriptors begin at sector 16, byte 32768; this image stops 100 bytes into the
  // first one.
  spill(cut, slurp(image).substr(0, 16 * 2048 + 100));
  for (const fs::path& bad : {notIso, cut}) {
    // A bad image doesn't stop the map from being built: it is recorded in problems(), and paths
    // on that drive then fail to resolve.
    DriveMap drives({{'D', DosDrive{bad.string(), true}}}, 'C');
    ASSERT_EQ(drives.problems().size(), 1u) << bad;
    // rfind with position 0 can match only at the start, so this is a prefix test for the drive
    // letter and the image path.
    EXPECT_EQ(drives.problems()[0].rfind("D: " + bad.string() + ": ", 0), 0u) << drives.problems()[0];
    ResolvedPath p;
    EXPECT_EQ(drives.resolve("D:\\README.TXT", PathWant::kExisting, p), DosError::kPathNotFound);
  }
  // The launcher refuses to start on it, with that one line.
  VpcConfig config;
  ASSERT_TRUE(parseLauncherOptions({"--drive=D:" + cut.string() + ",ro", "--screen=headless"}, config).ok);
  std::ostringstream diagnostics;
  VirtualPc pc(config, diagnostics, &clock);
  EXPECT_FALSE(pc.ok());
  EXPECT_EQ(pc.error().rfind("D: " + cut.string() + ": cut short", 0), 0u) << pc.error();
  EXPECT_EQ(pc.error().find('\n'), std::string::npos);
}

// Records that point past the image's end are read faults where they are read, not at launch.
TEST_F(ImageDriveTest, ExtentsBeyondTheImageAreReadFaults) {
  // Block 0x00F00000 times 2048 bytes is 30 GiB, far past the end. A file's record is looked up
  // with its version suffix, a directory's without one.
  ASSERT_TRUE(test::moveExtent(image, "BYTES.BIN;1", 0x00F00000));
  ASSERT_TRUE(test::moveExtent(image, "DEEP", 0x00F00000));
  start();
  EXPECT_TRUE(dos->driveProblems().empty());
  DosError e;
  EXPECT_EQ(readAll("D:\\README.TXT", e), "read me\r\n");
  readAll("D:\\BYTES.BIN", e);
  EXPECT_EQ(e, DosError::kReadFault);
  fs::path out = tmp.root / "copy";
  UniqueFd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  EXPECT_EQ(dos->copyFile("D:\\BYTES.BIN", fd.get()), DosError::kReadFault);
  FindData f;
  // DEEP's own entries are in the moved extent, so the fault comes as soon as its listing is read.
  EXPECT_EQ(dos->findFirst("D:\\SUB\\DEEP\\*.*", 0, f), DosError::kReadFault);
  readAll("D:\\SUB\\DEEP\\A.B", e);
  EXPECT_EQ(e, DosError::kReadFault);
  EXPECT_EQ(find("D:\\SUB\\*.*", kAttrDirectory, e).size(), 3u) << "the record itself is still listed";
}

// A directory that leads back to one of its ancestors is not shown, so walking the disc ends.
TEST_F(ImageDriveTest, ADirectoryLoopIsCutOff) {
  const std::string before = slurp(image);
  size_t sub = test::recordOffset(before, "SUB");
  ASSERT_NE(sub, 0u);
  // Bytes 2 to 5 of a directory record hold the extent's block number, low byte first; the three
  // low bytes are enough for this small disc. The uint8_t casts keep bytes of 0x80 and above from
  // being sign-extended.
  uint32_t subSector = uint32_t(uint8_t(before[sub + 2]) | uint8_t(before[sub + 3]) << 8 |
                                uint8_t(before[sub + 4]) << 16);
  // DEEP now has the same extent as its parent SUB, so following it would lead back into SUB
  // without end.
  ASSERT_TRUE(test::moveExtent(image, "DEEP", subSector));
  start();
  DosError e;
  std::vector<FoundEntry> inSub = find("D:\\SUB\\*.*", kAttrDirectory, e);
  EXPECT_EQ(e, DosError::kNone);
  EXPECT_EQ(inSub.size(), 2u) << "only . and ..";
  FindData f;
  EXPECT_EQ(dos->findFirst("D:\\SUB\\DEEP\\DEEP\\*.*", 0, f), DosError::kPathNotFound);
}

}  // namespace
}  // namespace vpc
