// Unix text presented to DOS: a file with LF-only line ends reads through ReadLine as the same
// lines as its CR LF form, and the host file stays as it is.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "line/dosfile/dosfile.h"
#include "platform/clock/clock.h"
#include "platform/dos/crlf_presentation.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "tests/temp_files.h"

namespace mv::test {
namespace {

namespace fs = std::filesystem;
using vpc::test::slurp;
using vpc::test::spill;

// The machine is built on the clock and Dos on the machine, so the members are declared in that
// order and torn down in reverse.
struct CrLfTextTest : ::testing::Test {
  vpc::test::TempDir tmp{"crlf_text_test"};
  vpc::ManualClock clock;
  vpc::Machine machine{clock};
  std::unique_ptr<vpc::Dos> dos;

  // Also called by the test itself for each case: a new Dos carries over no presentation from the
  // case before. The old one is dropped first so that two never share the machine.
  void SetUp() override {
    dos.reset();
    vpc::DosConfig config;
    config.drives['C'] = vpc::DosDrive{tmp.root.string(), false};
    dos = std::make_unique<vpc::Dos>(machine, std::move(config));
  }

  // Every line ReadLine gives, with its status, up to the end of the file.
  std::vector<std::string> lines(const std::string& dosPath) {
    uint16_t handle = 0;
    uint8_t status = 0;
    OpenFile(machine, dosPath, handle, kOpenRead, status);
    EXPECT_EQ(status, kOpenDone) << dosPath;
    std::vector<std::string> out;
    // The limit ends the loop if ReadLine should go on reporting lines without reaching the end.
    for (int guard = 0; guard < 100; ++guard) {
      std::array<char, 80> buffer{};
      uint16_t count = 0;
      ReadLine(machine, handle, buffer, status, count);
      // The entry that ends the loop is kept too, so two lists match only if the reads also stop
      // with the same status and rest of text.
      out.push_back(std::to_string(status) + ":" + std::string(buffer.data(), count));
      if (status != kReadLineDone) break;
    }
    CloseFile(machine, handle, status);
    return out;
  }
};

// The last character is passed in by reference, so a caller can convert text in pieces and still
// see a CR LF split between two of them. Here the text is one piece and starts from NUL, so a
// leading LF gets its CR.
std::string withCrLf(const std::string& text) {
  std::string out;
  char previous = '\0';
  vpc::addCrBeforeLoneLf(text, out, previous);
  return out;
}

TEST_F(CrLfTextTest, LfOnlyTextReadsAsItsCrLfForm) {
  struct Case {
    const char* what;
    std::string file;     // as the host has it
    std::string crlf;     // the same text with DOS line ends
    bool presented;
  } cases[] = {
      {"LF only", "COM1:\n2400\nJOHN DOE\n", "COM1:\r\n2400\r\nJOHN DOE\r\n", true},
      {"CR LF already", "COM1:\r\n2400\r\n", "COM1:\r\n2400\r\n", false},
      {"mixed", "one\r\ntwo\nthree\r\n\n", "one\r\ntwo\r\nthree\r\n\r\n", true},
      {"lone CR", "one\rtwo\r", "one\rtwo\r", false},
      {"no final line end", "one\ntwo", "one\r\ntwo", true},
      {"empty lines only", "\n\n", "\r\n\r\n", true},
      {"empty file", "", "", false},
      {"Ctrl-Z ends the text", "one\ntwo\n\x1A", "one\r\ntwo\r\n\x1A", true},
      {"long line cut by the reader", std::string(100, 'x') + "\nz\n", std::string(100, 'x') + "\r\nz\r\n", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(tmp.root);
    fs::create_directories(tmp.root);
    spill(tmp.root / "DOOR.SYS", k.file);
    spill(tmp.root / "dos.txt", k.crlf);
    // The files are written before the new Dos is made and asked to present them.
    SetUp();
    std::vector<std::string> notes;
    // The result is the number of files presented. The missing file neither counts nor leaves a
    // note, and a file without a lone LF is left as it is.
    EXPECT_EQ(vpc::presentWithCrLf(*dos, "C:", {"door.sys", "missing.txt"}, notes), k.presented ? 1 : 0);
    ASSERT_EQ(notes.size(), k.presented ? 1u : 0u);
    if (k.presented) {
      EXPECT_EQ(notes[0].rfind("DOOR.SYS has LF-only line ends", 0), 0u) << notes[0];
    }
    EXPECT_EQ(lines("door.sys"), lines("DOS.TXT"));
    EXPECT_EQ(lines("C:\\DOOR.SYS"), lines("DOS.TXT")) << "read again, by another spelling";
    EXPECT_EQ(slurp(tmp.root / "DOOR.SYS"), k.file) << "the host file stays as it is";
    EXPECT_EQ(withCrLf(k.file), k.crlf);
  }
}

TEST_F(CrLfTextTest, APresentedFileIsOnlyReadAndAWriteEndsThePresentation) {
  spill(tmp.root / "list.txt", "a\nb\n");
  std::vector<std::string> notes;
  ASSERT_EQ(vpc::presentWithCrLf(*dos, "C:\\", {"LIST.TXT"}, notes), 1);
  uint32_t size = 0;
  uint16_t handle = 0;
  uint8_t status = 0;
  OpenFile(machine, "list.txt", handle, kOpenRead, status);
  ASSERT_EQ(status, kOpenDone);
  uint32_t position = 0;
  ASSERT_EQ(dos->seek(handle, vpc::SeekMethod::kFromEnd, 0, position), vpc::DosError::kNone);
  size = position;
  // "a\nb\n" has 4 bytes, and a CR for each of its two LFs makes 6.
  EXPECT_EQ(size, 6u) << "the size a program sees is the converted text's";
  CloseFile(machine, handle, status);

  // A program that rewrites the file reads back what it wrote, not the copy.
  OpenFile(machine, "list.txt", handle, kOpenReadWrite, status);
  ASSERT_EQ(status, kOpenDone);
  uint16_t done = 0;
  ASSERT_EQ(dos->write(handle, "new\r\n", 5, done), vpc::DosError::kNone);
  // In DOS a write of zero bytes cuts the file at the current position. That leaves just the 5
  // bytes written before it, with no old text behind them.
  ASSERT_EQ(dos->write(handle, "", 0, done), vpc::DosError::kNone);
  CloseFile(machine, handle, status);
  // The second entry is the read that meets the end of the file with nothing left.
  EXPECT_EQ(lines("list.txt"), (std::vector<std::string>{"1:new", "2:"}));
}

}  // namespace
}  // namespace mv::test
