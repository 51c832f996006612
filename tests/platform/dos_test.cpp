/*
 * These tests drive an emulated DOS the way a program would: they place paths and data in the
 * machine's memory, load registers, raise the DOS interrupt and check the carry flag, the result
 * registers and the files left on the host. Two temporary directories stand for drive C: and the
 * read-only drive D:, and a third lies outside both to show that paths cannot reach it. Host file
 * calls pass through a seam that counts them or makes them fail, so buffering, commits and device
 * errors can be checked. A few tests call the typed methods directly, or set up a second machine
 * over the same directory to play another program.
 */
#include "platform/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/child_program.h"
#include "platform/dos/dos_names.h"
#include "tests/temp_files.h"

namespace vpc {
namespace {

namespace fs = std::filesystem;

// Where the tests put paths and buffers in machine memory.
constexpr FarPtr kPath{0x9000, 0x0000};
// The three areas start 0x100 paragraphs apart, which leaves 4096 bytes for a path or for data
// before the next area begins. They also lie inside the range that the DOS memory arena hands out,
// so a test that allocates up to segment 9000h would overwrite them; the arena test below stays
// under 4100h.
constexpr FarPtr kBuffer{0x9100, 0x0000};
constexpr FarPtr kBlock{0x9200, 0x0000};  // exec parameter block, command tail at +0x20

using test::slurp;
using test::spill;
using test::TempDir;

// Counts the host reads, and fails the next few data calls with a chosen errno.
struct FaultyIo : HostFileIo {
  int preads = 0;
  // Each counter is the number of coming calls of that kind to fail. It drops by one per failure,
  // so 2 fails the call and one retry, and the third call reaches the host. The errno in err is
  // shared by the three kinds.
  int failReads = 0, failWrites = 0, failSyncs = 0;
  bool diskFills = false;  // the next write stores one byte, then the disk is full
  int err = EIO;
  bool mayMap() const override { return false; }  // every read comes here
  ssize_t pread(int fd, void* buf, size_t n, off_t at) override {
    ++preads;
    // The comma expression sets errno first and then returns -1, as a failing system call does.
    // The counter is tested before it is decremented, so it stops at 0 and does not go negative.
    if (failReads > 0 && failReads--) return errno = err, -1;
    return HostFileIo::pread(fd, buf, n, at);
  }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    if (failWrites > 0 && failWrites--) return errno = err, -1;
    // One byte goes to the host, and the next write is armed to fail with ENOSPC. A caller that
    // goes on with the rest of its data therefore meets the full disk on its second call. err
    // stays ENOSPC afterwards, so a test that wants another error has to set it again.
    if (diskFills) {
      diskFills = false;
      failWrites = 1;
      err = ENOSPC;
      return HostFileIo::pwrite(fd, buf, n < 1 ? n : 1, at);
    }
    return HostFileIo::pwrite(fd, buf, n, at);
  }
  std::atomic<int> syncs{0};  // synced side by side by the disk reset
  int fsync(int fd) override {
    ++syncs;
    if (failSyncs > 0 && failSyncs--) return errno = err, -1;
    return HostFileIo::fsync(fd);
  }
};

// An error is recorded before the answer is chosen, so seen also counts the questions answered
// with Retry. One failure that is retried with success adds one entry; a retry that fails again
// adds a second.
struct RecordingHandler : CriticalErrorHandler {
  std::vector<CriticalError> seen;
  int retries = 0;  // answers Retry this many times, then Fail
  CriticalAction onCriticalError(const CriticalError& e) override {
    seen.push_back(e);
    if (retries > 0) {
      --retries;
      return CriticalAction::kRetry;
    }
    return CriticalAction::kFail;
  }
};

// The order of the members matters, because they are destroyed from last to first: dos goes before
// the io, machine and clock it uses, and the temporary directory goes last.
struct DosTest : ::testing::Test {
  TempDir tmp{"dos_test"};
  fs::path c = tmp.root / "c";
  fs::path d = tmp.root / "d";
  fs::path outside = tmp.root / "outside";
  ManualClock clock;
  Machine machine{clock};
  FaultyIo io;
  std::unique_ptr<Dos> dos;

  void SetUp() override {
    fs::create_directories(c / "sub" / "deeper");
    fs::create_directories(d);
    fs::create_directories(outside);
    spill(outside / "secret.txt", "secret");
    spill(d / "cdfile.txt", "on the disc");
    start(DosConfig{});
  }

  // Builds the DOS anew from the caller's settings, with the drives and the lock wait overwritten
  // by the fixture's own. The old object is reset first: a plain assignment would construct the
  // new one while the old one still existed on the same machine. A test that needs DOS without the
  // counting seam cannot use this, since a null fileIo is replaced by io.
  void start(DosConfig config) {
    dos.reset();
    config.drives['C'] = DosDrive{c.string(), false};
    config.drives['D'] = DosDrive{d.string(), true};
    if (!config.fileIo) config.fileIo = &io;
    config.lockWaitMillis = 0;  // another program's lock is refused at once
    dos = std::make_unique<Dos>(machine, std::move(config));
  }

  // The registers come in by value, so the caller's set stays as it was and the results are found
  // in the returned copy. Tests rely on this when they reuse one set for several calls.
  Regs call(Regs r) {
    machine.int86(kDosVector, r);
    return r;
  }
  // The path is copied with its terminating NUL, hence size() + 1, and DS:DX points at it. AL
  // carries the access mode or subfunction, and CX the attributes where a function takes them.
  Regs pathCall(uint8_t ah, uint8_t al, const std::string& path, uint16_t cx = 0) {
    machine.writeBlock(kPath, path.c_str(), path.size() + 1);
    Regs r;
    r.ax = uint16_t(ah << 8 | al);
    r.cx = cx;
    r.ds = kPath.seg;
    r.dx = kPath.off;
    return call(r);
  }
  Regs open(const std::string& path, uint8_t access) { return pathCall(kDosOpen, access, path); }
  Regs create(const std::string& path, uint16_t attributes = 0) { return pathCall(kDosCreate, 0, path, attributes); }
  // DS:DX points at the buffer whatever the function is, so the same helper serves read, write,
  // disk reset, and calls such as close that take just the handle.
  Regs handleCall(uint8_t ah, uint16_t handle, uint16_t cx = 0) {
    Regs r;
    r.setAh(ah);
    r.bx = handle;
    r.cx = cx;
    r.ds = kBuffer.seg;
    r.dx = kBuffer.off;
    return call(r);
  }
  // An empty string gives CX = 0, which DOS takes as an order to set the file's size to the
  // current position rather than as a write of nothing.
  Regs write(uint16_t handle, const std::string& data) {
    machine.writeBlock(kBuffer, data.data(), data.size());
    return handleCall(kDosWrite, handle, uint16_t(data.size()));
  }
  // AX holds the number of bytes read, so a read at the end of the file gives a shorter or empty
  // string. A failure comes back as text such as "<error 6>", which cannot match the expected data
  // and shows the code in the test's output.
  std::string read(uint16_t handle, uint16_t n, Regs* out = nullptr) {
    Regs r = handleCall(kDosRead, handle, n);
    if (out) *out = r;
    if (r.carry()) return "<error " + std::to_string(r.ax) + ">";
    std::string s(r.ax, '\0');
    machine.readBlock(kBuffer, s.data(), r.ax);
    return s;
  }
  // The signed offset is split into CX:DX by way of an unsigned value, so a negative one keeps its
  // two's complement bits: -3 becomes FFFFh:FFFDh. Method 0 counts from the start, 1 from the
  // current position and 2 from the end.
  Regs seek(uint16_t handle, uint8_t method, int32_t offset) {
    Regs r;
    r.ax = uint16_t(kDosSeek << 8 | method);
    r.bx = handle;
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(offset);
    return call(r);
  }
  uint32_t position(const Regs& r) { return uint32_t(r.dx) << 16 | r.ax; }
  // A failed open is reported without ending the test, because a fatal assertion needs a function
  // that returns void. In that case the value returned is the error code and not a handle.
  uint16_t mustOpen(const std::string& path, uint8_t access) {
    Regs r = open(path, access);
    EXPECT_FALSE(r.carry()) << path << " error " << r.ax;
    return r.ax;
  }
};

::testing::AssertionResult failsWith(const Regs& r, uint16_t code) {
  // Both parts are needed, as AX alone is ambiguous: 5 is the first file handle after a successful
  // open and also the code for access denied. The carry flag tells them apart.
  if (r.carry() && r.ax == code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "carry " << r.carry() << " AX " << r.ax << ", expected error " << code;
}
// A macro, so that a failure is reported at the line of the test that used it and a message can be
// added with <<.
#define EXPECT_DOS_ERROR(regs, code) EXPECT_TRUE(failsWith((regs), (code)))

TEST(DosErrorTable, MapsErrnoToDosCodes) {
  struct Case {
    int err;
    uint16_t dos;
    bool device;
  } cases[] = {
      {ENOENT, 2, false}, {ENOTDIR, 3, false}, {EMFILE, 4, false}, {ENFILE, 4, false}, {EACCES, 5, false},
      {EPERM, 5, false},  {EISDIR, 5, false},  {EBADF, 6, false},  {ENOMEM, 8, false}, {EINVAL, 12, false},
      {ENODEV, 15, false}, {EEXIST, 80, false}, {EIO, 31, true},   {ENOSPC, 29, true}, {EDQUOT, 29, true},
      {EROFS, 5, true},   {EAGAIN, 5, false},
  };
  // The device flag marks the errors that are put to the critical error handler. It is separate
  // from the code: EROFS and EACCES both give 5, but EROFS alone counts as a device error.
  for (const Case& c : cases) {
    EXPECT_EQ(code(dosErrorFromErrno(c.err)), c.dos) << std::strerror(c.err);
    EXPECT_EQ(isDeviceError(c.err), c.device) << std::strerror(c.err);
  }
  // When a device error is finally failed, the code depends on the operation and not on errno. EIO
  // by itself maps to 31, yet a read that fails with it reports a read fault and a write a write
  // fault.
  EXPECT_EQ(deviceFailCode(DosOperation::kRead), DosError::kReadFault);
  EXPECT_EQ(deviceFailCode(DosOperation::kWrite), DosError::kWriteFault);
  EXPECT_EQ(deviceFailCode(DosOperation::kCommit), DosError::kWriteFault);
  EXPECT_EQ(deviceFailCode(DosOperation::kCreate), DosError::kAccessDenied);
}

TEST(DosNames, CanonicalNamesAndTemplates) {
  // An empty canonical name means that the name is not valid 8.3 and is refused. "foo." loses its
  // dot and becomes FOO, while "abcdefghi" has nine characters before the dot and is rejected
  // rather than cut to eight.
  struct NameCase {
    const char* name;
    const char* canonical;
  } names[] = {{"vol-idx.xdf", "VOL-IDX.XDF"}, {"foo.", "FOO"}, {"~lw~1", "~LW~1"}, {"ABCDEFGH.IJK", "ABCDEFGH.IJK"},
               {"abcdefghi", ""},             {"a.abcd", ""},  {".profile", ""},   {"a.b.c", ""},
               {"a b", ""},                   {"a*", ""},      {"", ""}};
  for (const NameCase& n : names) EXPECT_EQ(canonicalDosName(n.name), n.canonical) << n.name;

  // Name and extension are matched apart. "*" fills the name and leaves the extension blank, so it
  // finds README but not README.TXT, and "?" also matches the blank after a short name, so "FOO?"
  // finds FOO. What follows a "*" within a part has no effect, which is why "A*Z.T*" finds
  // ABC.TXT.
  struct MatchCase {
    const char* pattern;
    const char* entry;
    bool matches;
  } matches[] = {
      {"*.*", "README.TXT", true}, {"*.*", "README", true}, {"*", "README", true},   {"*", "README.TXT", false},
      {"*.TXT", "a.txt", true},    {"?.DAT", "B.DAT", true}, {"?.DAT", "BB.DAT", false}, {"FOO?", "FOO", true},
      {"A*Z.T*", "ABC.TXT", true}, {"~LW~1", "~LW~1", true}, {"~LW~1", "~LW~12", false}, {"*.*", "..", true},
      {"*.", "FOO", true},         {"*.", "FOO.C", false},
  };
  for (const MatchCase& m : matches) {
    SearchTemplate t;
    ASSERT_TRUE(makeSearchTemplate(m.pattern, t)) << m.pattern;
    EXPECT_EQ(matchesTemplate(t, m.entry), m.matches) << m.pattern << " vs " << m.entry;
  }
  SearchTemplate t;
  EXPECT_FALSE(makeSearchTemplate("TOOLONGNAME.TXT", t));
  EXPECT_FALSE(makeSearchTemplate("A.TXTX", t));
}

TEST_F(DosTest, ResolvesNamesCaseBlindAndCreatesLowerCase) {
  spill(c / "vol-idx.xdf", "xdf");
  spill(c / "sub" / "ReadMe.TXT", "mixed");
  struct Case {
    const char* path;
    const char* content;
  } cases[] = {
      {"VOL-IDX.XDF", "xdf"},       {"vol-idx.XDF", "xdf"},        {"C:\\Vol-Idx.Xdf", "xdf"},
      {"\\SUB\\README.TXT", "mixed"}, {"c:/sub/readme.txt", "mixed"}, {"SUB\\DEEPER\\..\\.\\README.TXT", "mixed"},
  };
  for (const Case& k : cases) {
    Regs r = open(k.path, 0);
    ASSERT_FALSE(r.carry()) << k.path;
    EXPECT_EQ(read(r.ax, 100), k.content) << k.path;
    handleCall(kDosClose, r.ax);
  }
  // A new name is created lower-case; an existing one keeps its spelling.
  Regs r = create("SUB\\NEWFILE.TXT");
  ASSERT_FALSE(r.carry());
  handleCall(kDosClose, r.ax);
  EXPECT_TRUE(fs::exists(c / "sub" / "newfile.txt"));
  r = create("sub\\readme.txt");
  ASSERT_FALSE(r.carry());
  handleCall(kDosClose, r.ax);
  EXPECT_EQ(slurp(c / "sub" / "ReadMe.TXT"), "");
  EXPECT_FALSE(fs::exists(c / "sub" / "readme.txt"));

  // Names beyond 8.3 are refused rather than shortened.
  EXPECT_DOS_ERROR(open("LONGFILENAME.TXT", 0), 2);
  // The code tells which part of the path was not found: 2 for the last name, 3 for a directory on
  // the way to it or for a drive that does not exist.
  EXPECT_DOS_ERROR(open("LONGDIRECTORY\\A.TXT", 0), 3);
  EXPECT_DOS_ERROR(open("NOSUCH\\A.TXT", 0), 3);
  EXPECT_DOS_ERROR(open("Q:\\A.TXT", 0), 3);
}

TEST_F(DosTest, PathsNeverLeaveTheDrive) {
  fs::create_symlink(outside, c / "linkdir");
  fs::create_symlink(outside / "secret.txt", c / "out.txt");
  fs::create_symlink(outside / "nothere.txt", c / "dangle.txt");
  spill(c / "real.txt", "inside");
  fs::create_symlink(c / "real.txt", c / "in.txt");

  std::string hostAbsolute = (outside / "secret.txt").string();
  // Two kinds of escape give two codes. Extra ".." steps stop at the root, so the rest is looked
  // up inside the drive and its directories are not found: error 3. A symbolic link that leads out
  // of the drive is found but denied: error 5.
  struct Case {
    std::string path;
    uint16_t error;
  } cases[] = {
      {"..\\..\\etc\\passwd", 3},     {"\\..\\..\\..\\OUTSIDE\\SECRET.TXT", 3}, {hostAbsolute, 3},
      {"LINKDIR\\SECRET.TXT", 5},     {"OUT.TXT", 5},                           {"DANGLE.TXT", 5},
  };
  for (const Case& k : cases) {
    EXPECT_DOS_ERROR(open(k.path, 0), k.error);
    EXPECT_DOS_ERROR(open(k.path, 2), k.error);
  }
  // Nor may a create or delete reach through a link.
  EXPECT_DOS_ERROR(create("OUT.TXT"), 5);
  // The link's target does not exist, so a create that followed the link would make a new file
  // outside the drive. The check of nothere.txt below shows that none appeared.
  EXPECT_DOS_ERROR(create("DANGLE.TXT"), 5);
  EXPECT_DOS_ERROR(pathCall(kDosDelete, 0, "OUT.TXT"), 5);
  EXPECT_EQ(slurp(outside / "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(outside / "nothere.txt"));
  // ..\.. above the root stays at the root, and a link inside the drive works.
  uint16_t h = mustOpen("..\\..\\IN.TXT", 0);
  EXPECT_EQ(read(h, 100), "inside");
  EXPECT_DOS_ERROR(pathCall(kDosChangeDirectory, 0, "LINKDIR"), 5);
  std::string host;
  // hostPath gives the resolved path, so it is compared with the canonical form, which can differ
  // from c when the temporary directory is itself reached through a link.
  EXPECT_EQ(dos->hostPath("..\\..\\..\\REAL.TXT", host), DosError::kNone);
  EXPECT_EQ(host, fs::canonical(c / "real.txt").string());
}

TEST_F(DosTest, OpenReadWriteSeekTruncate) {
  Regs r = create("DATA.BIN");
  ASSERT_FALSE(r.carry());
  uint16_t h = r.ax;
  EXPECT_GE(h, 5) << "0-4 are the standard devices";
  r = write(h, "hello world");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 11);
  // A move of 0 from the current position changes nothing and returns where the handle stands,
  // here 11 after eleven bytes were written.
  EXPECT_EQ(position(seek(h, 1, 0)), 11u);
  EXPECT_EQ(position(seek(h, 0, 5)), 5u);
  // A write of 0 bytes cuts the file at the position.
  r = write(h, "");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(position(seek(h, 2, 0)), 5u);
  EXPECT_EQ(slurp(c / "data.bin"), "hello");
  // ... or extends it.
  seek(h, 0, 8);
  // The file is 5 bytes long and the position is 8, so the size becomes 8 and the gap of 3 bytes
  // reads as zeros.
  write(h, "");
  EXPECT_EQ(slurp(c / "data.bin"), std::string("hello\0\0\0", 8));
  // From position 8, a move of -9 would land at -1, before the start of the file, which is error
  // 25. A seek method beyond 2 is error 1.
  EXPECT_DOS_ERROR(seek(h, 1, -9), 25);
  EXPECT_DOS_ERROR(seek(h, 3, 0), 1);
  EXPECT_FALSE(handleCall(kDosClose, h).carry());
  EXPECT_DOS_ERROR(handleCall(kDosClose, h), 6);
  // Handle 19 is the last slot of the table and not open, while 300 lies outside the table. Both
  // have to be refused with 6.
  EXPECT_DOS_ERROR(handleCall(kDosRead, 19, 1), 6);
  EXPECT_DOS_ERROR(handleCall(kDosRead, 300, 1), 6);

  // Positions past 64 KB come back in DX:AX.
  spill(c / "big.bin", std::string(0x12345, 'x') + "END");
  h = mustOpen("BIG.BIN", 0);
  // The file has 0x12345 + 3 = 0x12348 bytes, so three before the end is 0x12345: DX gets the high
  // word 0001h and AX the low word 2345h.
  r = seek(h, 2, -3);
  EXPECT_EQ(r.dx, 0x0001);
  EXPECT_EQ(r.ax, 0x2345);
  EXPECT_EQ(read(h, 10), "END");
  EXPECT_EQ(read(h, 10), "");
  EXPECT_DOS_ERROR(write(h, "x"), 5) << "read-only handle";

  h = mustOpen("big.bin", 1);
  EXPECT_DOS_ERROR(handleCall(kDosRead, h, 1), 5) << "write-only handle";
  EXPECT_DOS_ERROR(open("BIG.BIN", 3), 12);
  EXPECT_DOS_ERROR(open("MISSING.TXT", 0), 2);
  EXPECT_DOS_ERROR(open("SUB", 0), 5);
  // Create-new leaves an existing file alone; create truncates it.
  EXPECT_DOS_ERROR(pathCall(kDosCreateNew, 0, "big.bin"), 80);
  EXPECT_EQ(fs::file_size(c / "big.bin"), 0x12348u);
  r = pathCall(kDosCreateNew, 0, "SUB\\FRESH.IDX");
  EXPECT_FALSE(r.carry());
  EXPECT_TRUE(fs::exists(c / "sub" / "fresh.idx"));
  r = create("BIG.BIN");
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(fs::file_size(c / "big.bin"), 0u);
  // Three handles are still open on the file at this point, and the delete succeeds all the same.
  EXPECT_FALSE(pathCall(kDosDelete, 0, "big.bin").carry());
  EXPECT_FALSE(fs::exists(c / "big.bin"));
  EXPECT_DOS_ERROR(pathCall(kDosDelete, 0, "big.bin"), 2);
  EXPECT_DOS_ERROR(pathCall(kDosDelete, 0, "nodir\\big.bin"), 3);
}

TEST_F(DosTest, BufferedReadsSeeEveryWrite) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += char('a' + i % 26);
  spill(c / "text.txt", text);
  uint16_t a = mustOpen("TEXT.TXT", 2);
  uint16_t b = mustOpen("TEXT.TXT", 2);

  // One byte per call costs few host reads.
  int before = io.preads;
  std::string got;
  for (int i = 0; i < 20000; ++i) got += read(a, 1);
  EXPECT_EQ(got, text.substr(0, 20000));
  // Fewer than 10 host reads for 20000 bytes means that a host read has to fetch more than 2000
  // bytes on average, so the one-byte reads are served from a buffer.
  EXPECT_LT(io.preads - before, 10);

  // Another handle writes ahead of the position: the next read sees it.
  seek(b, 0, 20000);
  // Handle a has just stopped at 20000, so these bytes may already be in its buffer. From here on
  // the steps are: a reads X at 20000, writes Q over Y at 20001, and steps back by 2 to read "XQ".
  write(b, "XY");
  EXPECT_EQ(read(a, 1), "X");
  // The same handle writes, seeks back and reads.
  write(a, "Q");
  EXPECT_EQ(position(seek(a, 1, 0)), 20002u);
  seek(a, 1, -2);
  EXPECT_EQ(read(a, 2), "XQ");
  // Truncated by the other handle: reads end at the new size.
  seek(b, 0, 20002);
  // The file now ends at 20002, where handle a stands, so a read there gives nothing. One step
  // back leaves just the Q, even if the buffer held more.
  write(b, "");
  EXPECT_EQ(read(a, 5), "");
  seek(a, 1, -1);
  EXPECT_EQ(read(a, 5), "Q");
  // Re-created through another name: the old buffer is gone.
  Regs r = create("text.txt");
  ASSERT_FALSE(r.carry());
  seek(a, 0, 0);
  EXPECT_EQ(read(a, 5), "");
}

TEST_F(DosTest, CopyRangeCopiesOnTheHostAndReadsSeeIt) {
  spill(c / "from.bin", "0123456789");
  spill(c / "to.bin", "abcdefghij");
  auto copy = [&](uint16_t from, uint32_t fromAt, uint16_t to, uint32_t toAt, uint32_t count) {
    // The parameter block is 16 bytes, low byte first: the source handle at 0, the target handle
    // at 2, then three 32-bit values, the source offset at 4, the target offset at 8 and the count
    // at 12.
    uint8_t block[16] = {uint8_t(from), uint8_t(from >> 8), uint8_t(to), uint8_t(to >> 8)};
    for (int i = 0; i < 4; ++i) {
      block[4 + i] = uint8_t(fromAt >> 8 * i);
      block[8 + i] = uint8_t(toAt >> 8 * i);
      block[12 + i] = uint8_t(count >> 8 * i);
    }
    machine.writeBlock(kBlock, block, sizeof block);
    Regs r;
    r.setAh(0x6F);
    r.ds = kBlock.seg;
    r.dx = kBlock.off;
    return call(r);
  };
  // Under a seam every byte has to pass through it: the caller is told to copy itself.
  EXPECT_DOS_ERROR(copy(mustOpen("FROM.BIN", 0), 0, mustOpen("TO.BIN", 2), 0, 4), 1);

  DosConfig config;
  config.drives['C'] = DosDrive{c.string(), false};
  dos.reset();
  // Built by hand and not with start(), which would put the counting seam back and so have the
  // copy refused again.
  dos = std::make_unique<Dos>(machine, std::move(config));
  const uint16_t from = mustOpen("FROM.BIN", 0), to = mustOpen("TO.BIN", 2);
  EXPECT_EQ(read(to, 2), "ab");  // the handle's buffer holds the old bytes
  // Bytes 3456 replace bcde, which makes the file a3456fghij. Handle to still stands at 2, so its
  // next read gives 456f, and the source handle is still at 0. The copy therefore works from the
  // offsets given, moves neither position and must not leave old bytes in the buffer.
  ASSERT_FALSE(copy(from, 3, to, 1, 4).carry());
  EXPECT_EQ(read(to, 4), "456f");  // from where it was, the new bytes
  EXPECT_EQ(read(from, 3), "012");
  // The target has 10 bytes and the copy starts at 12, so bytes 10 and 11 are filled with zeros
  // and the file ends up 14 bytes long.
  ASSERT_FALSE(copy(from, 0, to, 12, 2).carry());  // past the end: the file grows
  EXPECT_DOS_ERROR(copy(to, 0, from, 0, 1), 5);     // FROM.BIN is open for reading only
  EXPECT_DOS_ERROR(copy(from, 0, 19, 0, 1), 6);
  handleCall(kDosClose, to);
  EXPECT_EQ(slurp(c / "to.bin"), std::string("a3456fghij\0\0" "01", 14));
}

TEST_F(DosTest, ASeekToAPlaceReadsWhatAnotherProgramWroteThereSince) {
  spill(c / "shared.dat", std::string(20000, 'a'));
  uint16_t h = mustOpen("SHARED.DAT", 0);
  EXPECT_EQ(read(h, 4), "aaaa");  // the buffer now holds what follows
  // Another program (not this DOS) writes inside what this one has read ahead.
  {
    std::fstream other(c / "shared.dat", std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(4);
    other << "NEW";
  }
  EXPECT_EQ(read(h, 3), "aaa");  // reading on may serve the bytes read ahead
  // The seek goes back to a place the handle has already read past, and it is the seek that makes
  // DOS read the file again. A program that shares a file has to seek before it reads if it wants
  // to see what others wrote.
  seek(h, 0, 4);
  EXPECT_EQ(read(h, 3), "NEW");
  // The file has 20000 bytes, so 19996 before the end is offset 4 again.
  seek(h, 2, -19996);  // from the end: the same
  EXPECT_EQ(read(h, 3), "NEW");
}

TEST_F(DosTest, RegionLocksKeepOtherProgramsLocksOutUntilUnlockedOrClosed) {
  spill(c / "shared.dat", std::string(100, 'a'));
  uint16_t h = mustOpen("SHARED.DAT", 2);
  // Another program on a virtual PC of its own over the same directory; it does not wait.
  ManualClock otherClock;
  Machine otherMachine{otherClock};
  DosConfig config;
  config.drives['C'] = DosDrive{c.string(), false};
  config.lockWaitMillis = 0;
  Dos other(otherMachine, std::move(config));
  uint16_t theirs = 0;
  ASSERT_EQ(other.open("SHARED.DAT", 2, theirs), DosError::kNone);
  // Offset and length are 32-bit values split over register pairs, high word first: CX:DX for the
  // offset and SI:DI for the length. AL selects the kind of lock.
  auto lock = [&](uint8_t how, uint16_t handle, uint32_t offset, uint32_t length) {
    Regs r;
    r.ax = uint16_t(kDosLockRegion << 8 | how);
    r.bx = handle;
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset);
    r.si = uint16_t(length >> 16);
    r.di = uint16_t(length);
    return call(r);
  };
  constexpr uint8_t kLock = 0, kUnlock = 1, kShared = 2;
  EXPECT_FALSE(lock(kLock, h, 0, 20).carry());
  // Bytes 0 to 19 are locked. The range 10 to 29 overlaps them, and so does the single byte 19
  // even when asked for as a shared lock. The range 20 to 24 starts just past the end and is
  // granted.
  EXPECT_EQ(other.lockRegion(theirs, 10, 20, RegionLock::kLock), DosError::kLockViolation);
  EXPECT_EQ(other.lockRegion(theirs, 19, 1, RegionLock::kShared), DosError::kLockViolation);
  EXPECT_EQ(other.lockRegion(theirs, 20, 5, RegionLock::kLock), DosError::kNone);  // beside it
  // Locks only keep locks out: the other program still reads the bytes.
  std::string bytes(4, '\0');
  uint16_t done = 0;
  EXPECT_EQ(other.read(theirs, bytes.data(), 4, done), DosError::kNone);
  EXPECT_FALSE(lock(kUnlock, h, 0, 20).carry());
  EXPECT_EQ(other.lockRegion(theirs, 0, 20, RegionLock::kShared), DosError::kNone);
  // Locks for reading share, a lock does not; beyond the end of the file is a place like any.
  EXPECT_FALSE(lock(kShared, h, 0, 20).carry());
  // The other program also holds a shared lock on this byte, so an exclusive one is refused with
  // 33, the lock violation.
  EXPECT_TRUE(failsWith(lock(kLock, h, 0, 1), 33));
  EXPECT_EQ(other.lockRegion(theirs, 0xFFFFFFFEu, 1, RegionLock::kLock), DosError::kNone);
  EXPECT_TRUE(failsWith(lock(kLock, h, 0xFFFFFFFEu, 1), 33));
  // The other program's close lets go of its locks.
  EXPECT_EQ(other.close(theirs), DosError::kNone);
  // The range covers what the other program had locked at 0 to 19 and at 20 to 24. It also covers
  // the shared lock that h itself still holds, which does not stand in its own way.
  EXPECT_FALSE(lock(kLock, h, 0, 100).carry());
  EXPECT_FALSE(lock(kLock, h, 0xFFFFFFFEu, 1).carry());
  EXPECT_TRUE(failsWith(lock(4, h, 0, 1), 1));
}

TEST_F(DosTest, DiskResetCommitsTheNamedFilesTogether) {
  uint16_t a = create("a.dat").ax, b = create("b.dat").ax;
  write(a, "one");
  write(b, "two");
  // The handles are written as 16-bit words, low byte first, at DS:DX, with their number in CX. An
  // empty list gives CX = 0, which asks for the files written since their last commit.
  auto reset = [&](std::vector<uint16_t> handles) {
    for (size_t i = 0; i < handles.size(); ++i) {
      uint8_t word[2] = {uint8_t(handles[i]), uint8_t(handles[i] >> 8)};
      machine.writeBlock(FarPtr{kBuffer.seg, uint16_t(kBuffer.off + 2 * i)}, word, 2);
    }
    return handleCall(kDosDiskReset, 0, uint16_t(handles.size()));
  };
  // The first commit of a file its handle made syncs the directory entry as well (once each).
  int before = io.syncs;
  EXPECT_FALSE(reset({a, b}).carry());
  // Two files, each synced together with its directory entry because the handle created it, make
  // 4. The next reset finds the entries already committed and makes 2.
  EXPECT_EQ(io.syncs - before, 4);
  write(a, "four");
  write(b, "five");
  before = io.syncs;
  EXPECT_FALSE(reset({a, b}).carry());
  EXPECT_EQ(io.syncs - before, 2);
  // Without handles: every file written since its last commit, here none.
  before = io.syncs;
  EXPECT_FALSE(reset({}).carry());
  EXPECT_EQ(io.syncs - before, 0);
  write(b, "three");
  EXPECT_FALSE(reset({}).carry());
  EXPECT_EQ(io.syncs - before, 1);
  Regs r = reset({a, 19});
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, uint16_t(DosError::kInvalidHandle));
}

TEST_F(DosTest, ReadOnlyDriveAndReadOnlyFiles) {
  uint16_t h = mustOpen("D:\\CDFILE.TXT", 0);
  EXPECT_EQ(read(h, 100), "on the disc");
  EXPECT_DOS_ERROR(open("D:\\CDFILE.TXT", 1), 5);
  EXPECT_DOS_ERROR(open("D:\\CDFILE.TXT", 2), 5);
  EXPECT_DOS_ERROR(create("D:\\NEW.TXT"), 5);
  EXPECT_DOS_ERROR(create("D:\\CDFILE.TXT"), 5);
  EXPECT_DOS_ERROR(pathCall(kDosCreateNew, 0, "D:\\NEW.TXT"), 5);
  EXPECT_DOS_ERROR(pathCall(kDosDelete, 0, "D:\\CDFILE.TXT"), 5);
  EXPECT_DOS_ERROR(pathCall(kDosAttributes, 1, "D:\\CDFILE.TXT", kAttrReadOnly), 5);
  EXPECT_FALSE(fs::exists(d / "new.txt"));
  EXPECT_EQ(slurp(d / "cdfile.txt"), "on the disc");

  // The read-only attribute is the host's write permission (checked even when running as root).
  Regs r = create("LOCKED.TXT", kAttrReadOnly);
  ASSERT_FALSE(r.carry());
  // The attribute applies to later opens. The handle that created the file can still write, so a
  // program can create a read-only file and fill it.
  EXPECT_FALSE(write(r.ax, "ok").carry()) << "the creating handle may write";
  handleCall(kDosClose, r.ax);
  r = pathCall(kDosAttributes, 0, "LOCKED.TXT");
  EXPECT_EQ(r.cx, kAttrArchive | kAttrReadOnly);
  EXPECT_DOS_ERROR(open("LOCKED.TXT", 2), 5);
  EXPECT_DOS_ERROR(create("LOCKED.TXT"), 5);
  EXPECT_DOS_ERROR(pathCall(kDosDelete, 0, "LOCKED.TXT"), 5);
  EXPECT_FALSE(pathCall(kDosAttributes, 1, "LOCKED.TXT", kAttrArchive).carry());
  EXPECT_EQ(pathCall(kDosAttributes, 0, "LOCKED.TXT").cx, kAttrArchive);
  EXPECT_FALSE(open("LOCKED.TXT", 2).carry());
  EXPECT_EQ(pathCall(kDosAttributes, 0, "SUB").cx, kAttrDirectory);
  EXPECT_DOS_ERROR(pathCall(kDosAttributes, 1, "LOCKED.TXT", kAttrDirectory), 5);
}

TEST_F(DosTest, RenameWithinADrive) {
  spill(c / "OLD.TXT", "old");
  spill(c / "other.txt", "other");
  // Interrupt 21h, 56h: DS:DX the old name, ES:DI the new one; an existing new name is refused.
  auto rename = [&](const std::string& from, const std::string& to) {
    machine.writeBlock(kPath, from.c_str(), from.size() + 1);
    machine.writeBlock(kBuffer, to.c_str(), to.size() + 1);
    Regs r;
    r.setAh(kDosRename);
    r.ds = kPath.seg;
    r.dx = kPath.off;
    r.es = kBuffer.seg;
    r.di = kBuffer.off;
    return call(r);
  };
  EXPECT_DOS_ERROR(rename("old.txt", "OTHER.TXT"), 5);
  EXPECT_DOS_ERROR(rename("missing.txt", "new.txt"), 2);
  EXPECT_DOS_ERROR(rename("old.txt", "D:\\OLD.TXT"), 17);
  EXPECT_DOS_ERROR(rename("D:\\CDFILE.TXT", "D:\\MOVED.TXT"), 5);
  EXPECT_FALSE(rename("old.txt", "sub\\new.txt").carry());
  EXPECT_EQ(slurp(c / "sub" / "new.txt"), "old");
  EXPECT_FALSE(fs::exists(c / "OLD.TXT"));

  // The typed call may put a finished file over an existing one, which keeps its host name.
  EXPECT_EQ(dos->rename("SUB\\NEW.TXT", "Other.Txt", true), DosError::kNone);
  EXPECT_EQ(slurp(c / "other.txt"), "old");
  EXPECT_FALSE(fs::exists(c / "sub" / "new.txt"));
  EXPECT_EQ(dos->rename("other.txt", "SUB", true), DosError::kAccessDenied);
}

TEST_F(DosTest, HandleTableHoldsTwentyPerProcess) {
  spill(c / "f.txt", "f");
  std::vector<uint16_t> handles;
  for (int i = 0; i < 15; ++i) handles.push_back(mustOpen("F.TXT", 0));
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_DOS_ERROR(open("F.TXT", 0), 4);
  // The handle table is full, so the create has to fail before the host is touched; otherwise an
  // empty file would be left behind.
  EXPECT_DOS_ERROR(create("NEW.TXT"), 4);
  EXPECT_FALSE(fs::exists(c / "new.txt")) << "a refused create leaves nothing behind";
  handleCall(kDosClose, 9);
  // A new open takes the lowest free handle, so the slot just closed is used again. This holds for
  // the standard devices too: after handle 2 is closed, the next file opened gets 2.
  EXPECT_EQ(mustOpen("F.TXT", 0), 9);
  // The standard devices read nothing and take what is written; closing one frees its handle.
  EXPECT_EQ(read(0, 10), "");
  EXPECT_EQ(write(1, "abc").ax, 3);
  EXPECT_FALSE(handleCall(kDosClose, 2).carry());
  EXPECT_EQ(mustOpen("F.TXT", 0), 2);
}

TEST_F(DosTest, MemoryArenaFirstFitWithLargestFreeBlock) {
  auto alloc = [&](uint16_t paragraphs) {
    Regs r;
    r.setAh(kDosAllocate);
    r.bx = paragraphs;
    return call(r);
  };
  auto blockCall = [&](uint8_t ah, uint16_t segment, uint16_t bx = 0) {
    Regs r;
    r.setAh(ah);
    r.es = segment;
    r.bx = bx;
    return call(r);
  };
  // 640 KB: segments 0100h up to A000h.
  Regs r = alloc(0xF000);
  EXPECT_DOS_ERROR(r, 8);
  // A request too large for memory fails and reports the largest free block in BX: A000h - 0100h =
  // 9F00h paragraphs. The blocks that follow touch one another, 0100h + 1000h = 1100h, with no
  // paragraph between them for a header.
  EXPECT_EQ(r.bx, 0x9F00);
  EXPECT_EQ(alloc(0x1000).ax, 0x0100);
  EXPECT_EQ(alloc(0x2000).ax, 0x1100);
  EXPECT_EQ(alloc(0x1000).ax, 0x3100);
  EXPECT_EQ(alloc(0xFFFF).bx, 0xA000 - 0x4100);
  // Freeing the middle block opens a hole that a smaller request fills first.
  EXPECT_FALSE(blockCall(kDosFree, 0x1100).carry());
  EXPECT_DOS_ERROR(blockCall(kDosFree, 0x1100), 9);
  // The hole at 1100h is 2000h paragraphs and the free space at the top is larger, but the first
  // block that fits is taken.
  EXPECT_EQ(alloc(0x0800).ax, 0x1100);
  // Growing in place is bounded by the next block.
  EXPECT_FALSE(blockCall(kDosResize, 0x1100, 0x2000).carry());
  // The block at 1100h may grow up to its neighbour at 3100h, which is 2000h paragraphs. One more
  // is refused, and BX tells the size that would have fitted.
  r = blockCall(kDosResize, 0x1100, 0x2001);
  EXPECT_DOS_ERROR(r, 8);
  EXPECT_EQ(r.bx, 0x2000);
  EXPECT_FALSE(blockCall(kDosResize, 0x1100, 0x0010).carry());
  EXPECT_EQ(dos->arena().blockSize(0x1100), 0x0010);
  EXPECT_DOS_ERROR(blockCall(kDosResize, 0x1234, 1), 9);
  // Shrinking to 10h leaves a hole of 1FF0h, but the space above 4100h, 5F00h paragraphs, is still
  // the largest.
  EXPECT_EQ(dos->arena().largestFree(), 0xA000 - 0x4100);

  DosConfig small;
  small.memoryKB = 64;
  start(small);
  r = alloc(0xF000);
  EXPECT_EQ(r.bx, 0x1000 - 0x0100);
}

TEST_F(DosTest, FindFirstNextWithAttributes) {
  spill(c / "b.dat", "12345");
  spill(c / "a.txt", "abc");
  spill(c / "toolongname.txt", "invisible");
  fs::create_symlink(outside / "secret.txt", c / "out.txt");
  spill(c / "sub" / "x.txt", "");
  // 2026-12-21 12:34:56 local time.
  tm when{};
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 21;
  when.tm_hour = 12;
  when.tm_min = 34;
  when.tm_sec = 56;
  // A negative value lets mktime decide whether daylight saving time applies, so the file carries
  // 12:34:56 in the local time zone wherever the test runs.
  when.tm_isdst = -1;
  utimbuf times{mktime(&when), mktime(&when)};
  ASSERT_EQ(utime((c / "b.dat").c_str(), &times), 0);

  constexpr FarPtr kDta{0x9300, 0x0010};
  Regs r;
  r.setAh(kDosSetDta);
  r.ds = kDta.seg;
  r.dx = kDta.off;
  call(r);
  r = Regs{};
  r.setAh(kDosGetDta);
  r = call(r);
  EXPECT_EQ(FarPtr({r.es, r.bx}), kDta);

  // Collects the names until a call sets carry, decoding the record after each call because the
  // next one writes to the same DTA. The search has to end with 18, no more files; a pattern that
  // matches nothing gets that code from the first call.
  auto names = [&](const std::string& pattern, uint16_t attributes) {
    std::vector<std::string> out;
    Regs k = pathCall(kDosFindFirst, 0, pattern, attributes);
    while (!k.carry()) {
      uint8_t raw[kDtaLength];
      machine.readBlock(kDta, raw, kDtaLength);
      out.push_back(FindData::decode(raw).entry.name);
      Regs next;
      next.setAh(kDosFindNext);
      k = call(next);
    }
    EXPECT_EQ(k.ax, 18) << pattern;
    return out;
  };
  using V = std::vector<std::string>;
  // Two entries are left out: toolongname.txt does not fit 8.3, and out.txt is a link that leads
  // off the drive. The directory attribute adds directories to the plain files and does not
  // replace them, and "." and ".." appear just below the root.
  EXPECT_EQ(names("*.*", 0), (V{"A.TXT", "B.DAT"}));
  EXPECT_EQ(names("*.*", kAttrDirectory), (V{"A.TXT", "B.DAT", "SUB"}));
  EXPECT_EQ(names("*.*", kAttrHidden | kAttrSystem), (V{"A.TXT", "B.DAT"}));
  EXPECT_EQ(names("?.DAT", 0), (V{"B.DAT"}));
  EXPECT_EQ(names("sub\\*.*", kAttrDirectory), (V{".", "..", "DEEPER", "X.TXT"}));
  EXPECT_EQ(names("SUB\\*.*", 0), (V{"X.TXT"}));
  EXPECT_EQ(names("*.*", kAttrVolumeLabel), V{});
  EXPECT_EQ(names("~LW~1", kAttrHidden | kAttrSystem | kAttrDirectory), V{});
  EXPECT_DOS_ERROR(pathCall(kDosFindFirst, 0, "NODIR\\*.*", 0), 3);

  // The record in the DTA, field by field.
  ASSERT_FALSE(pathCall(kDosFindFirst, 0, "B.DAT", 0).carry());
  uint8_t raw[kDtaLength];
  machine.readBlock(kDta, raw, kDtaLength);
  EXPECT_EQ(raw[0x15], kAttrArchive);
  // The time is packed as hour, minute and half seconds, so 56 seconds are stored as 28 and odd
  // seconds cannot be kept. The date word below counts years from 1980, which makes 2026 a 46.
  EXPECT_EQ(raw[0x16] | raw[0x17] << 8, (12 << 11) | (34 << 5) | (56 / 2));
  EXPECT_EQ(raw[0x18] | raw[0x19] << 8, ((2026 - 1980) << 9) | (12 << 5) | 21);
  EXPECT_EQ(raw[0x1A] | raw[0x1B] << 8 | raw[0x1C] << 16 | raw[0x1D] << 24, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 0x1E)), "B.DAT");
  Regs next;
  next.setAh(kDosFindNext);
  EXPECT_DOS_ERROR(call(next), 18);
}

TEST_F(DosTest, DrivesAndCurrentDirectories) {
  // Here drive 0 is the default one and C: is 3, while the calls that select or report the default
  // drive count from 0, so C: is 2 there. The path comes back without drive letter or leading
  // backslash, and the root is an empty string.
  auto cwd = [&](uint8_t drive) {
    Regs r;
    r.setAh(kDosGetCurrentDirectory);
    r.setDl(drive);
    r.ds = kBuffer.seg;
    r.si = kBuffer.off;
    r = call(r);
    if (r.carry()) return "<error " + std::to_string(r.ax) + ">";
    char buf[64];
    machine.readBlock(kBuffer, buf, sizeof buf);
    return std::string(buf);
  };
  spill(c / "sub" / "deeper" / "here.txt", "here");
  EXPECT_FALSE(pathCall(kDosChangeDirectory, 0, "sub\\DEEPER").carry());
  EXPECT_EQ(cwd(0), "SUB\\DEEPER");
  EXPECT_EQ(cwd(3), "SUB\\DEEPER");
  EXPECT_EQ(cwd(4), "");
  EXPECT_EQ(cwd(17), "<error 15>");
  EXPECT_EQ(read(mustOpen("HERE.TXT", 0), 10), "here");
  EXPECT_FALSE(pathCall(kDosChangeDirectory, 0, "..\\..\\..\\..").carry());
  EXPECT_EQ(cwd(0), "");
  EXPECT_DOS_ERROR(pathCall(kDosChangeDirectory, 0, "NOWHERE"), 3);
  EXPECT_DOS_ERROR(pathCall(kDosChangeDirectory, 0, "..\\..\\etc"), 3);

  Regs r;
  r.setAh(kDosGetDefaultDrive);
  EXPECT_EQ(call(r).al(), 2);
  r.setAh(kDosSelectDisk);
  r.setDl(3);
  EXPECT_EQ(call(r).al(), 5);
  r.setAh(kDosGetDefaultDrive);
  EXPECT_EQ(call(r).al(), 3);
  EXPECT_EQ(read(mustOpen("CDFILE.TXT", 0), 100), "on the disc");
  r.setAh(kDosSelectDisk);
  r.setDl(20);  // no such drive: the default stays
  call(r);
  r.setAh(kDosGetDefaultDrive);
  EXPECT_EQ(call(r).al(), 3);
}

TEST_F(DosTest, ExecRunsMappedHostProgramsAndKeepsTheirCode) {
  std::vector<ChildEvent> events;
  DosConfig config;
  // Programs are looked up by file name without directory or case: C:\TOOLS\args.exe below finds
  // ARGS.EXE. The extra "sh" becomes $0 of the script, so $# counts the words of the tail alone.
  config.programs["exit3.com"] = {"/bin/sh", "-c", "exit 3"};
  config.programs["ARGS.EXE"] = {"/bin/sh", "-c", "exit $#", "sh"};
  config.programs["here.com"] = {"/bin/sh", "-c", "test -f here.txt"};
  config.programs["killed.com"] = {"/bin/sh", "-c", "kill -TERM $$"};
  config.programs["gone.com"] = {(tmp.root / "no-such-program").string()};
  config.childHook = [&](ChildEvent e) { events.push_back(e); };
  start(config);

  auto exec = [&](const std::string& program, const std::string& tail) {
    // A DOS command tail is a length byte, the text and a carriage return. The parameter block
    // points to it with a far pointer, its offset at 02h and its segment at 04h.
    std::string blockTail = char(tail.size()) + tail + "\r";
    machine.writeBlock(FarPtr{kBlock.seg, 0x20}, blockTail.data(), blockTail.size());
    machine.write16(FarPtr{kBlock.seg, 0x02}, 0x20);
    machine.write16(FarPtr{kBlock.seg, 0x04}, kBlock.seg);
    machine.writeBlock(kPath, program.c_str(), program.size() + 1);
    Regs r;
    r.ax = kDosExec << 8;
    r.ds = kPath.seg;
    r.dx = kPath.off;
    r.es = kBlock.seg;
    r.bx = kBlock.off;
    return call(r);
  };
  auto returnCode = [&] {
    Regs r;
    r.ax = kDosGetReturnCode << 8;
    return call(r).ax;
  };

  EXPECT_FALSE(exec("EXIT3.COM", "").carry());
  EXPECT_EQ(returnCode(), 0x0003);
  EXPECT_EQ(events, (std::vector<ChildEvent>{ChildEvent::kStarting, ChildEvent::kFinished}));
  EXPECT_FALSE(exec("C:\\TOOLS\\args.exe", " port 2  speed\t38400 ").carry());
  // Blanks and tabs both separate words, and leading and trailing ones add none: port, 2, speed
  // and 38400 make 4.
  EXPECT_EQ(returnCode(), 4) << "the tail's words become arguments";
  EXPECT_FALSE(exec("killed.com", "").carry());
  // A child ended by a signal reports 128 plus the signal's number, as shells do: SIGTERM is 15,
  // which gives 143.
  EXPECT_EQ(returnCode(), 128 + SIGTERM);

  // The child runs in the current DOS directory.
  spill(c / "sub" / "here.txt", "");
  EXPECT_FALSE(exec("here.com", "").carry());
  EXPECT_EQ(returnCode(), 1);
  pathCall(kDosChangeDirectory, 0, "SUB");
  EXPECT_FALSE(exec("here.com", "").carry());
  EXPECT_EQ(returnCode(), 0);

  EXPECT_FALSE(exec("exit3.com", "").carry());
  EXPECT_DOS_ERROR(exec("gone.com", ""), 2);
  EXPECT_DOS_ERROR(exec("unmapped.com", ""), 2);
  EXPECT_DOS_ERROR(exec("", ""), 2);
  EXPECT_EQ(returnCode(), 3) << "a failed exec leaves the last child's code";
}

TEST_F(DosTest, DateAndTimeFromTheMachineClock) {
  clock.set(DateTime{2026, 12, 20, 0, 23, 59, 58, 50});
  Regs r;
  r.setAh(kDosGetTime);
  r = call(r);
  EXPECT_EQ(r.ch(), 23);
  EXPECT_EQ(r.cl(), 59);
  EXPECT_EQ(r.dh(), 58);
  EXPECT_EQ(r.dl(), 50);
  r = Regs{};
  r.setAh(kDosGetDate);
  r = call(r);
  EXPECT_EQ(r.cx, 2026);
  EXPECT_EQ(r.dh(), 12);
  EXPECT_EQ(r.dl(), 20);
  EXPECT_EQ(r.al(), 0) << "Sunday";
  // 150 hundredths after 23:59:58.50 is exactly midnight, so the time fields are zero and both the
  // date and the weekday move on by one.
  clock.advanceHundredths(150);
  r.setAh(kDosGetTime);
  r = call(r);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 0);
  r.setAh(kDosGetDate);
  r = call(r);
  EXPECT_EQ(r.dl(), 21);
  EXPECT_EQ(r.al(), 1);
}

TEST_F(DosTest, VectorsVersionAndUnknownFunctions) {
  EXPECT_EQ(machine.getVector(kDosVector), dos->entry());
  Regs r;
  r.ax = kDosSetVector << 8 | 0x1C;
  r.ds = 0x1234;
  r.dx = 0x5678;
  call(r);
  r = Regs{};
  r.ax = kDosGetVector << 8 | 0x1C;
  r = call(r);
  EXPECT_EQ(r.es, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
  r.ax = kDosGetVersion << 8;
  EXPECT_EQ(call(r).al(), 5);
  r.ax = 0x5700;
  EXPECT_DOS_ERROR(call(r), 1);
  // Typed calls are delivery points too.
  uint64_t before = machine.stats().deliveryPoints;
  // The typed call raises no interrupt, but it has to count as one delivery point as the interrupt
  // calls do.
  dos->now();
  EXPECT_EQ(machine.stats().deliveryPoints, before + 1);
}

TEST_F(DosTest, DeviceErrorsGoToTheCriticalErrorHandler) {
  RecordingHandler handler;
  std::vector<std::string> asked;
  CriticalErrorFunction ask([&](const CriticalError& e) {
    asked.push_back(e.describe());
    // Answers yes to the first question and no to later ones. With two failing writes the call is
    // tried, retried once and then failed, so two questions are recorded.
    return asked.size() == 1;
  });
  dos->setCriticalErrorHandler(&ask);
  uint16_t first = create("FIRST.TXT").ax;
  io.err = EIO;
  io.failWrites = 2;
  EXPECT_DOS_ERROR(write(first, "x"), 29) << "retried once, then failed";
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "write fault writing C:\\FIRST.TXT (Input/output error)");
  // A disk that fills up in the middle of a write: the short count tells, as on DOS.
  io.diskFills = true;
  // The first of the two bytes is stored and the second meets the full disk. As something was
  // written, the call succeeds with AX = 1 and the handler is not asked; the program has to
  // compare the count.
  Regs shortWrite = write(first, "\r\n");
  EXPECT_FALSE(shortWrite.carry());
  EXPECT_EQ(shortWrite.ax, 1);
  EXPECT_EQ(asked.size(), 2u);

  dos->setCriticalErrorHandler(&handler);
  uint16_t h = create("SUB\\..\\LOG.TXT").ax;
  io.err = ENOSPC;
  io.failWrites = 1;
  EXPECT_DOS_ERROR(write(h, "line"), 29);
  ASSERT_EQ(handler.seen.size(), 1u);
  EXPECT_EQ(handler.seen[0].operation, DosOperation::kWrite);
  // The error names the file by its full DOS path with "SUB\.." already resolved, whatever the
  // program typed. The host path next to it has the lower-case name the file was created with.
  EXPECT_EQ(handler.seen[0].describe(), "write fault writing C:\\LOG.TXT (No space left on device)");
  EXPECT_EQ(handler.seen[0].hostPath, (fs::canonical(c) / "log.txt").string());
  // Retry repeats the call.
  handler.retries = 1;
  io.failWrites = 1;
  Regs r = write(h, "line");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(handler.seen.size(), 2u);

  io.err = EIO;
  io.failReads = 1;
  seek(h, 0, 0);
  EXPECT_DOS_ERROR(handleCall(kDosRead, h, 1), 30);
  EXPECT_EQ(handler.seen.back().operation, DosOperation::kRead);
  // Other errors never reach the handler.
  io.err = EBADF;
  io.failReads = 1;
  EXPECT_DOS_ERROR(handleCall(kDosRead, h, 1), 6);
  // Still 3: one failed write, one that was retried and one failed read. A bad handle is an error
  // of the call and not of the device, so it goes straight back to the program.
  EXPECT_EQ(handler.seen.size(), 3u);
  // Without a handler a device error fails at once.
  dos->setCriticalErrorHandler(nullptr);
  io.err = EIO;
  io.failSyncs = 1;
  EXPECT_DOS_ERROR(handleCall(kDosCommit, h), 29);
  EXPECT_FALSE(handleCall(kDosCommit, h).carry());
  // The failed reads did not move the position from 0, and the failed writes stored nothing, so
  // the file holds the one successful write.
  EXPECT_EQ(read(h, 10), "line");
}

}  // namespace
}  // namespace vpc
