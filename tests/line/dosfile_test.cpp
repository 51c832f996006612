/*
 * Checks the DOS file, memory and program-running helpers against an emulated machine whose drives
 * are two temporary host directories, C writable and D read-only. A helper call goes through the
 * machine to Dos, and Dos reaches the host files through FaultyIo, where a test can make reads
 * fail or the disk fill up. Results are checked from both sides: the status and counts the helper
 * gives, and the bytes found in the host file. The program tests add a screen whose child runner
 * calls DOS exec, and compare its cells before and after.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "line/dosfile/dos_calls.h"
#include "line/dosfile/dosfile.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_file_io.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"
#include "platform/screen/screen.h"
#include "platform/screen/test_backend.h"
#include "platform/tick/tick.h"
#include "tests/temp_files.h"

namespace mv::test {
namespace {

namespace fs = std::filesystem;

using vpc::test::slurp;
using vpc::test::spill;
using vpc::test::TempDir;

// A disk that fills after `room` more bytes, and reads that fail while `failReads` lasts.
struct FaultyIo : vpc::HostFileIo {
  // Counts down as bytes are written; at 0 further writes fail with ENOSPC.
  long room = -1;  // -1: no limit
  int failReads = 0;
  bool mayMap() const override { return false; }  // every read comes here
  ssize_t pread(int fd, void* buf, size_t n, off_t at) override {
    // The comma sets errno first and then returns -1. Each failure uses up one of failReads, after
    // which reads work again.
    if (failReads > 0 && failReads--) return errno = EIO, -1;
    return HostFileIo::pread(fd, buf, n, at);
  }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    if (room == 0) return errno = ENOSPC, -1;
    // A write that does not fit is cut short rather than refused, as on a real disk that fills up.
    // With room 4, "abc" leaves 1, and of the following CR LF just the CR is stored.
    if (room > 0 && long(n) > room) n = size_t(room);
    ssize_t w = HostFileIo::pwrite(fd, buf, n, at);
    if (room > 0 && w > 0) room -= w;
    return w;
  }
};

// Dos holds a pointer to io and refers to the machine, so both are declared before it and outlive
// it. The backend pointer is a view of an object the screen owns.
struct DosFileTest : ::testing::Test {
  TempDir tmp{"dosfile_test"};
  fs::path c = tmp.root / "c";
  fs::path d = tmp.root / "d";
  vpc::ManualClock clock;
  vpc::Machine machine{clock};
  vpc::PicPair pic{machine};
  vpc::TickGenerator tick{machine, pic};
  FaultyIo io;
  std::unique_ptr<vpc::Dos> dos;
  vpc::TestScreenBackend* backend = nullptr;
  std::unique_ptr<vpc::Screen> screen;

  void SetUp() override {
    fs::create_directories(c);
    fs::create_directories(d);
    spill(d / "cdfile.txt", "on the disc\r\n");
    start(vpc::DosConfig{});
    auto b = std::make_unique<vpc::TestScreenBackend>();
    backend = b.get();
    screen = std::make_unique<vpc::Screen>(machine, std::move(b));
    screen->startGraphics();
    // The screen driver's child-program service runs programs through DOS exec.
    screen->setChildRunner([this](std::string_view name, std::string_view tail) {
      // Looks up dos at the time of the call, so the runner still works after a test has replaced
      // Dos through start().
      return uint16_t(dos->exec(std::string(name), std::string(tail)));
    });
  }

  // Can be called again by a test that needs its own settings. The drives and the file layer are
  // set here whatever the caller passed, and the old Dos goes before the new one is built on the
  // same machine.
  void start(vpc::DosConfig config) {
    dos.reset();
    config.drives['C'] = vpc::DosDrive{c.string(), false};
    config.drives['D'] = vpc::DosDrive{d.string(), true};
    config.fileIo = &io;
    dos = std::make_unique<vpc::Dos>(machine, std::move(config));
  }

  // A failed open is reported but does not stop the test; the handle returned is then the 0 it
  // started with.
  uint16_t mustOpen(std::string_view path, uint16_t mode) {
    uint16_t handle = 0;
    uint8_t status = 0;
    OpenFile(machine, path, handle, mode, status);
    EXPECT_EQ(status, kOpenDone) << path;
    return handle;
  }
  void close(uint16_t handle) {
    uint8_t status = 0;
    CloseFile(machine, handle, status);
    EXPECT_EQ(status, kCloseDone);
  }
  uint32_t freeMemory() {
    uint32_t bytes = 0;
    FreeMemory(machine, bytes);
    return bytes;
  }
  uint16_t returnCode() {
    // DOS function 4Dh returns the last child's exit code in the low byte and the way it ended in
    // the high byte, 0 for a normal end.
    uint16_t ax = 0x4D00, bx = 0, cx = 0, dx = 0, di = 0, si = 0, ds = 0, es = 0;
    DosCall(machine, ax, bx, cx, dx, di, si, ds, es);
    return ax;
  }
  std::vector<vpc::Cell> cells() { return screen->cells().copyOut(vpc::kWholeScreenCells); }
};

// --- reading lines ------------------------------------------------------------------------------

struct Line {
  // 1 for a line that ended or was cut to fit, 2 when the end of the file or a Ctrl-Z stopped the
  // read. Text can come with a 2 as well: "a\rb" gives "b" that way.
  uint8_t status;
  std::string text;      // the `count` characters stored
  bool terminated;       // a NUL follows them
};

TEST_F(DosFileTest, ReadLineEndsLinesAtCrCrLfCtrlZAndTheCut) {
  // The change from a to b in the middle would show characters lost or repeated around the cut.
  const std::string a100 = std::string(50, 'a') + std::string(50, 'b');
  const std::string a79(79, 'x');
  // The 80-byte buffer takes 79 characters and a NUL. So 100 characters come as 79 and 21, and a
  // line of exactly 79 leaves its CR LF to the next read, which gives an empty line. With 78
  // characters and a CR, the LF is the 80th byte and has to be skipped, but a letter in that place
  // belongs to the next line.
  struct Case {
    const char* what;
    std::string file;
    std::vector<Line> lines;
  } cases[] = {
      {"100 characters", a100 + "\r\n",
       {{1, a100.substr(0, 79), true}, {1, a100.substr(79), true}, {2, "", false}}},
      {"exactly 79: its CR LF makes an empty line", a79 + "\r\n", {{1, a79, true}, {1, "", true}, {2, "", false}}},
      {"three letters CR LF", "abc\r\n", {{1, "abc", true}, {2, "", false}}},
      {"letter CR letter", "a\rb", {{1, "a", true}, {2, "b", false}}},
      {"ends with a CR", "one\r\ntwo\r", {{1, "one", true}, {1, "two", true}, {2, "", false}}},
      {"Ctrl-Z in the middle", "one\r\nt\x1Awo\r\n", {{1, "one", true}, {2, "t", true}}},
      {"a lone LF is a character", "a\nb\r\n\r\n", {{1, "a\nb", true}, {1, "", true}, {2, "", false}}},
      // Line ends further into a read, where the bytes are looked through in pieces.
      {"Ctrl-Z before a later CR", a79.substr(0, 37) + "\x1A" + a79.substr(0, 20) + "\r\n",
       {{2, a79.substr(0, 37), true}}},
      {"CR before a later Ctrl-Z", a79.substr(0, 17) + "\r\n" + a79.substr(0, 40) + "\x1A",
       {{1, a79.substr(0, 17), true}, {2, a79.substr(0, 40), true}}},
      {"CR just after the whole pieces", a79.substr(0, 64) + "\r\nab",
       {{1, a79.substr(0, 64), true}, {2, "ab", false}}},
      {"empty file", "", {{2, "", false}}},
      {"78 and CR LF: the LF after the last byte of a read", a79.substr(1) + "\r\nz\r\n",
       {{1, a79.substr(1), true}, {1, "z", true}, {2, "", false}}},
      {"78 and CR, then a letter", a79.substr(1) + "\rz", {{1, a79.substr(1), true}, {2, "z", false}}},
      {"78 and CR at the end of the file", a79.substr(1) + "\r", {{1, a79.substr(1), true}, {2, "", false}}},
      // After a cut the next read looks at two bytes first.
      {"cut, then one letter", a79 + "z\r\n", {{1, a79, true}, {1, "z", true}, {2, "", false}}},
      {"cut, then two letters", a79 + "zz\r\nq\r\n", {{1, a79, true}, {1, "zz", true}, {1, "q", true}}},
      {"cut twice", a79 + a79 + "\r\nq", {{1, a79, true}, {1, a79, true}, {1, "", true}, {2, "q", false}}},
      {"cut, then CR and a letter", a79 + "\rq", {{1, a79, true}, {1, "", true}, {2, "q", false}}},
      {"cut at the end of the file", a79, {{1, a79, true}, {2, "", false}}},
      {"cut, then one letter at the end", a79 + "z", {{1, a79, true}, {2, "z", false}}},
      {"cut, then Ctrl-Z", a79 + "\x1A", {{1, a79, true}, {2, "", true}}},
  };
  // What the helpers note about a handle only changes how they ask DOS for bytes: a stale note
  // (left by another file on a reused handle) gives the same lines.
  for (bool staleNote : {false, true}) {
    for (const Case& k : cases) {
      spill(c / "lines.txt", k.file);
      uint16_t handle = mustOpen("LINES.TXT", kOpenRead);
      // Set by hand on a handle just opened, where no line has been cut yet.
      if (staleNote) dosfile::SetNote(machine, handle, dosfile::kNoteLineCut);
      for (size_t i = 0; i < k.lines.size(); ++i) {
        std::array<char, 80> buffer;
        // A filler that occurs in none of the texts, so a byte still holding it was not stored to.
        // This is how a text ended by the end of the file is seen to get no NUL.
        buffer.fill('#');
        uint8_t status = 0;
        uint16_t count = 0xFFFF;
        ReadLine(machine, handle, buffer, status, count);
        const Line& want = k.lines[i];
        SCOPED_TRACE(std::string(k.what) + ", line " + std::to_string(i + 1) + (staleNote ? ", stale note" : ""));
        EXPECT_EQ(status, want.status);
        // Stops here on a mismatch, as the checks below use count as an index into the buffer.
        ASSERT_EQ(count, want.text.size());
        EXPECT_EQ(std::string(buffer.data(), count), want.text);
        if (count < buffer.size()) {
          EXPECT_EQ(buffer[count], want.terminated ? '\0' : '#');
        }
        if (size_t(count) + 1 < buffer.size()) {
          EXPECT_EQ(buffer[count + 1], '#') << "nothing stored after the line";
        }
      }
      close(handle);
    }
  }
}

TEST_F(DosFileTest, ReadLineStaysInsideItsBufferAndReportsReadErrors) {
  spill(c / "long.txt", std::string(20, 'z') + "\r\n");
  uint16_t handle = mustOpen("long.txt", kOpenRead);
  std::array<char, 16> storage;
  storage.fill('#');
  uint8_t status = 0;
  uint16_t count = 0;
  // Ten bytes hold 9 characters and the NUL. The storage behind the span is longer, so a store
  // past its end lands in the filler and is seen.
  ReadLine(machine, handle, std::span<char>(storage.data(), 10), status, count);
  EXPECT_EQ(status, kReadLineDone);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(storage[9], '\0');
  EXPECT_EQ(storage[10], '#') << "nothing past the buffer";
  // An empty buffer has no room even for the NUL, so the call reports an error instead of an empty
  // line.
  ReadLine(machine, handle, std::span<char>(storage.data(), 0), status, count);
  EXPECT_EQ(status, kReadLineError);
  close(handle);

  spill(c / "bad.txt", "abc\r\n");
  handle = mustOpen("bad.txt", kOpenRead);
  // One failure is enough here: ReadLine must report it and not try again.
  io.failReads = 1;
  std::array<char, 80> buffer{};
  ReadLine(machine, handle, buffer, status, count);
  EXPECT_EQ(status, kReadLineError);
  EXPECT_EQ(count, 0);
  close(handle);
  ReadLine(machine, handle, buffer, status, count);
  EXPECT_EQ(status, kReadLineError) << "closed handle";
}

// --- writing lines ------------------------------------------------------------------------------

TEST_F(DosFileTest, WriteLineWritesAtMost80BytesThenCrLf) {
  uint16_t handle = 0;
  uint8_t status = 0;
  CreateFile(machine, "OUT.TXT", kFileNormal, handle, status);
  ASSERT_EQ(status, kCreateDone);
  // The 80 bytes kept are 45 n and 35 m; the other 10 are dropped, not carried over to another
  // line. The count leaves out the CR LF.
  const std::string ninety = std::string(45, 'n') + std::string(45, 'm');
  uint16_t count = 0;
  WriteLine(machine, handle, ninety, status, count);
  EXPECT_EQ(status, kWriteLineDone);
  EXPECT_EQ(count, 80);
  WriteLine(machine, handle, "short", status, count);
  EXPECT_EQ(count, 5);
  WriteLine(machine, handle, "", status, count);
  EXPECT_EQ(status, kWriteLineDone);
  EXPECT_EQ(count, 0);
  close(handle);
  EXPECT_EQ(slurp(c / "out.txt"), ninety.substr(0, 80) + "\r\nshort\r\n\r\n");

  // FileSize moves to the end, so the next line is appended.
  spill(c / "big.log", std::string(70000, 'L'));
  handle = mustOpen("BIG.LOG", kOpenReadWrite);
  uint16_t size = 0;
  FileSize(machine, handle, size);
  // The size comes back in 16 bits, so 70000 reads as 4464.
  EXPECT_EQ(size, 70000 & 0xFFFF);
  WriteLine(machine, handle, "end", status, count);
  close(handle);
  EXPECT_EQ(slurp(c / "big.log"), std::string(70000, 'L') + "end\r\n");
}

TEST_F(DosFileTest, WriteLineFailures) {
  spill(c / "in.txt", "");
  uint16_t readOnly = mustOpen("IN.TXT", kOpenRead);
  uint8_t status = 0;
  uint16_t count = 0xFFFF;
  WriteLine(machine, readOnly, "abc", status, count);
  EXPECT_EQ(status, kWriteLineAccessDenied);
  EXPECT_EQ(count, 0);
  close(readOnly);
  // The handle was closed just above, and this gives another status than a handle open for reading
  // only.
  WriteLine(machine, readOnly, "abc", status, count);
  EXPECT_EQ(status, kWriteLineInvalidHandle);

  // The count covers characters of the text and not the line end: with room for 4 bytes, "abc" and
  // the CR are on disk, yet the count is 3.
  struct Case {
    long room;
    uint16_t count;
    std::string onDisk;
  } cases[] = {
      {4, 3, "abc\r"},  // the CR LF write takes one byte of two
      {1, 1, "a"},      // the disk is full at the second byte
  };
  for (const Case& k : cases) {
    uint16_t handle = 0;
    CreateFile(machine, "FULL.TXT", kFileNormal, handle, status);
    // Set after CreateFile and lifted before the close, so the shortage strikes WriteLine alone.
    io.room = k.room;
    WriteLine(machine, handle, "abc", status, count);
    io.room = -1;
    EXPECT_EQ(status, kWriteLineFailed) << k.room;
    EXPECT_EQ(count, k.count) << k.room;
    close(handle);
    EXPECT_EQ(slurp(c / "full.txt"), k.onDisk);
  }
}

// --- opening, creating, closing, deleting -------------------------------------------------------

TEST_F(DosFileTest, OpenFileStatusesLeaveTheHandleAloneOnFailure) {
  uint16_t handle = 0;
  uint8_t status = 0;
  // Creating a read-only file still gives a handle to close; the attribute takes effect on later
  // opens for writing.
  CreateFile(machine, "LOCKED.TXT", kFileReadOnly, handle, status);
  ASSERT_EQ(status, kCreateDone);
  close(handle);
  const std::string tooLong(300, 'a');
  struct Case {
    std::string path;
    uint16_t mode;
    uint8_t status;
  } cases[] = {
      {"missing.txt", kOpenRead, kOpenFailed},
      {"NODIR\\missing.txt", kOpenRead, kOpenFailed},
      {"locked.txt", kOpenWrite, kOpenAccessDenied},
      {"locked.txt", kOpenReadWrite, kOpenAccessDenied},
      {"locked.txt", kOpenRead, kOpenDone},
      {"D:\\CDFILE.TXT", kOpenWrite, kOpenAccessDenied},
      {"D:\\CDFILE.TXT", kOpenRead, kOpenDone},
      {tooLong, kOpenRead, kOpenFailed},
  };
  for (const Case& k : cases) {
    // A value no open would give, so a store on failure shows.
    handle = 0xBEEF;
    OpenFile(machine, k.path, handle, k.mode, status);
    EXPECT_EQ(status, k.status) << k.path << " mode " << k.mode;
    if (status == kOpenDone)
      close(handle);
    else
      EXPECT_EQ(handle, 0xBEEF) << k.path;
  }

  std::vector<uint16_t> open;
  // A DOS program has 20 handles by default, so 30 opens are expected to run out. The loop keeps
  // the handles it got, since they have to be closed afterwards.
  for (int i = 0; i < 30; ++i) {
    handle = 0xBEEF;
    OpenFile(machine, "locked.txt", handle, kOpenRead, status);
    if (status != kOpenDone) break;
    open.push_back(handle);
  }
  EXPECT_EQ(status, kOpenTooManyFiles);
  EXPECT_EQ(handle, 0xBEEF);
  EXPECT_FALSE(open.empty());
  for (uint16_t h : open) close(h);
}

TEST_F(DosFileTest, CreateCloseAndDeleteStatuses) {
  spill(c / "old.txt", "old contents");
  uint16_t handle = 0xBEEF;
  uint8_t status = 0;
  CreateFile(machine, "OLD.TXT", kFileNormal, handle, status);
  EXPECT_EQ(status, kCreateDone);
  close(handle);
  EXPECT_EQ(slurp(c / "old.txt"), "") << "an existing file is truncated";

  handle = 0xBEEF;
  CreateFile(machine, "D:\\NEW.TXT", kFileNormal, handle, status);
  EXPECT_EQ(status, kCreateFailed);
  EXPECT_EQ(handle, 0xBEEF);
  CreateFile(machine, "NODIR\\NEW.TXT", kFileNormal, handle, status);
  EXPECT_EQ(status, kCreateFailed);
  // No file was opened under this handle.
  CloseFile(machine, 99, status);
  EXPECT_EQ(status, kCloseFailed);

  CreateFile(machine, "LOCKED.TXT", kFileReadOnly, handle, status);
  close(handle);
  struct Case {
    std::string path;
    uint8_t status;
  } cases[] = {
      {"old.txt", kDeleteDone},
      {"old.txt", kDeleteNotFound},
      {"NODIR\\OLD.TXT", kDeletePathNotFound},
      {"locked.txt", kDeleteAccessDenied},
      {"D:\\cdfile.txt", kDeleteAccessDenied},
  };
  // The order of the cases matters: the first deletes old.txt, and the second finds it gone.
  for (const Case& k : cases) {
    DeleteFile(machine, k.path, status);
    EXPECT_EQ(status, k.status) << k.path;
  }
  EXPECT_FALSE(fs::exists(c / "old.txt"));
  EXPECT_TRUE(fs::exists(c / "locked.txt"));
  EXPECT_TRUE(fs::exists(d / "cdfile.txt"));
}

// --- memory, registers --------------------------------------------------------------------------

TEST_F(DosFileTest, FreeMemoryIsTheLargestBlockInBytes) {
  // A000h paragraphs of 16 bytes are 640 KB, the end of conventional memory.
  const uint32_t whole = (0xA000 - vpc::kFirstArenaSegment) * 16u;  // 640 KB above the program's prefix
  EXPECT_EQ(freeMemory(), whole);

  // Function 48h allocates BX paragraphs, here 100h or 4096 bytes, and returns the segment in AX.
  // Function 49h below frees the block named in ES.
  uint16_t ax = 0x4800, bx = 0x0100, cx = 0, dx = 0, di = 0, si = 0, ds = 0, es = 0;
  DosCall(machine, ax, bx, cx, dx, di, si, ds, es);
  const uint16_t block = ax;
  EXPECT_EQ(freeMemory(), whole - 0x100 * 16);
  ax = 0x4900;
  es = block;
  DosCall(machine, ax, bx, cx, dx, di, si, ds, es);
  EXPECT_EQ(freeMemory(), whole) << "the request for F000h paragraphs takes nothing";
}

TEST_F(DosFileTest, DosCallLoadsAndStoresAllEightRegisters) {
  // Function 2Ah gets the date, with the year in CX, month and day in DH and DL, and the weekday
  // in AL. The registers it does not use hold different values, so two that were swapped on the
  // way would show. The date is the one the manual clock starts with, as the test sets none.
  uint16_t ax = 0x2A00, bx = 0x1111, cx = 0, dx = 0, di = 0x2222, si = 0x3333, ds = 0x4444, es = 0x5555;
  DosCall(machine, ax, bx, cx, dx, di, si, ds, es);
  EXPECT_EQ(cx, 2026);
  EXPECT_EQ(dx, 12 << 8 | 21);
  EXPECT_EQ(ax & 0xFF, 1) << "Monday";
  EXPECT_EQ(bx, 0x1111);
  EXPECT_EQ(di, 0x2222);
  EXPECT_EQ(si, 0x3333);
  EXPECT_EQ(ds, 0x4444);
  EXPECT_EQ(es, 0x5555);
}

// --- running programs ---------------------------------------------------------------------------

TEST_F(DosFileTest, RunProgramWithoutANameLeavesTheScreenAlone) {
  screen->textAt(0, 0, "status strip");
  screen->textAt(0, 12, "body");
  const auto before = cells();
  const uint32_t memory = freeMemory();
  uint8_t status = 0;
  // A tail without a name must be refused before anything is done: the screen is not handed over,
  // and no memory stays taken.
  RunProgram(*screen, " port 2 speed 38400", "", 2, status);
  EXPECT_EQ(status, kRunNoProgramName);
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(backend->childSwitches(), 0);
  EXPECT_EQ(freeMemory(), memory);
}

TEST_F(DosFileTest, RunProgramRunsAHostProgramAndDosGivesItsExitCode) {
  vpc::DosConfig config;
  // The host's false ends with 1 and its test gives 0 or 1 by its arguments, so the exit code
  // shows what was run and what reached it.
  config.programs["dsz.com"] = {"/bin/false"};
  config.programs["check.com"] = {"/usr/bin/test"};
  start(config);
  screen->textAt(0, 0, "status strip");
  const auto before = cells();
  const uint32_t memory = freeMemory();

  uint8_t status = 0;
  RunProgram(*screen, " port 2 speed 38400 handshake both  sz @C:\\files.txm", "dsz.com", 2, status);
  EXPECT_EQ(status, kRunDone);
  EXPECT_EQ(returnCode(), 0x0001);
  EXPECT_EQ(backend->childSwitches(), 1);
  // One switch and one restore: the screen went to the child and came back.
  EXPECT_EQ(backend->childRestores(), 1);
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(freeMemory(), memory);

  // Name and tail end at their first character at or below CR.
  spill(c / "marker.txt", "");
  // The host's test succeeds only if it is given the bare name marker.txt, so a 0 shows that
  // "junk" was cut off. It also shows that the child ran in drive C's directory.
  RunProgram(*screen, "-f marker.txt\rjunk", "CHECK.COM\r", 2, status);
  EXPECT_EQ(status, kRunDone);
  EXPECT_EQ(returnCode(), 0x0000);

  // Nothing is started, so DOS keeps the 0 of the run before.
  RunProgram(*screen, "", "nosuch.com", 2, status);
  EXPECT_EQ(status, kRunNotFound);
  EXPECT_EQ(returnCode(), 0x0000) << "the last child's code stays";
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(freeMemory(), memory);
}

TEST_F(DosFileTest, RunProgramPutsTheStripBackAndMapsFailureCodes) {
  std::string gotName, gotTail;
  uint16_t failure = 0;
  // Replaces the runner from SetUp, so no program is started and the result is the failure code of
  // the current case.
  screen->setChildRunner([&](std::string_view name, std::string_view tail) {
    gotName = name;
    gotTail = tail;
    // A child that draws over the whole screen.
    screen->textAt(0, 0, "child was here");
    screen->textAt(0, 12, "child was here");
    return failure;
  });
  // Codes 1, 2 and 3 all count as not found and 8 as too little memory; 5 and 31 stand for the
  // rest.
  struct Case {
    uint16_t failure;
    uint8_t status;
  } cases[] = {{0, kRunDone}, {1, kRunNotFound}, {2, kRunNotFound}, {3, kRunNotFound},
               {8, kRunNoMemory}, {5, kRunFailed}, {31, kRunFailed}};
  for (const Case& k : cases) {
    screen->clearScreen();
    screen->textAt(0, 0, "status strip");
    failure = k.failure;
    uint8_t status = 0;
    RunProgram(*screen, " port 2\r", "dsz.com", 2, status);
    EXPECT_EQ(status, k.status) << k.failure;
    EXPECT_EQ(gotName, "dsz.com");
    EXPECT_EQ(gotTail, " port 2");
    // "child was here" has 14 characters and "status strip" 12, so the two blanks show that the
    // end of the child's text went too.
    EXPECT_EQ(screen->rowText(0).substr(0, 14), "status strip  ") << "the top 16 pixel rows come back";
    EXPECT_EQ(screen->rowText(12).substr(0, 14), "child was here") << "nothing else does";
  }

  // With no memory for the copy the program still runs; the strip then stays as the child left it.
  uint16_t ax = 0x4800, bx = 0xF000, cx = 0, dx = 0, di = 0, si = 0, ds = 0, es = 0;
  // F000h paragraphs are 960 KB, more than there is, so this call fails. DOS then gives the size
  // of the largest free block in BX, and the second call takes exactly that.
  DosCall(machine, ax, bx, cx, dx, di, si, ds, es);
  ax = 0x4800;  // BX now holds the largest block
  DosCall(machine, ax, bx, cx, dx, di, si, ds, es);
  const uint16_t all = ax;
  EXPECT_EQ(freeMemory(), 0u);
  screen->textAt(0, 0, "status strip");
  failure = 0;
  uint8_t status = 0;
  RunProgram(*screen, "", "dsz.com", 2, status);
  EXPECT_EQ(status, kRunDone);
  EXPECT_EQ(screen->rowText(0).substr(0, 14), "child was here");
  // Gives the block back with function 49h.
  ax = 0x4900;
  es = all;
  DosCall(machine, ax, bx, cx, dx, di, si, ds, es);
}

}  // namespace
}  // namespace mv::test
