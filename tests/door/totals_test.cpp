// userinfo.dat at the end of the door: lines 17 and 18, nothing else.
#include <gtest/gtest.h>

#include <fstream>

#include "door/write_totals.h"
#include "tests/door/door_fixture.h"

namespace mv::test {
namespace {

// Both bounds are included, and from > to gives an empty string. The numbers in the text show
// which original line survived where.
std::string numbered(int from, int to, const std::string& end = "\r\n") {
  std::string s;
  for (int n = from; n <= to; ++n) s += "line " + std::to_string(n) + end;
  return s;
}

// Stands for the padding a short file needs: 16 minus its line count, so 10 lines take blanks(6).
std::string blanks(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

TEST(ReplaceTotalsLines, OnlyLinesSeventeenAndEighteenChange) {
  struct Case {
    const char* what;
    std::string file, expected;
  };
  const std::string head = numbered(1, 16);
  const Case cases[] = {
      {"longer values than before", head + "7\r\n9\r\n" + numbered(19, 20), head + "12\r\n3456\r\n" + numbered(19, 20)},
      {"shorter values than before", head + "1234567\r\n9999999\r\nline 19\r\n", head + "12\r\n3456\r\nline 19\r\n"},
      {"exactly 18 lines", head + "a\r\nb\r\n", head + "12\r\n3456\r\n"},
      {"18 lines, the last without its end", head + "a\r\nb", head + "12\r\n3456\r\n"},
      {"10 lines", numbered(1, 10), numbered(1, 10) + blanks(6) + "12\r\n3456\r\n"},
      {"10 lines, the last without its end", numbered(1, 9) + "line 10", numbered(1, 10) + blanks(6) + "12\r\n3456\r\n"},
      {"empty file", "", blanks(16) + "12\r\n3456\r\n"},
      {"LF line ends kept", numbered(1, 20, "\n"), numbered(1, 16, "\n") + "12\n3456\n" + numbered(19, 20, "\n")},
      {"a line of 100 characters", std::string(100, 'x') + "\r\n" + numbered(2, 19),
       std::string(100, 'x') + "\r\n" + numbered(2, 16) + "12\r\n3456\r\nline 19\r\n"},
      {"Ctrl-Z ends the text", numbered(1, 3) + "\x1A", numbered(1, 3) + blanks(13) + "12\r\n3456\r\n\x1A"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceTotalsLines(c.file, "12", "3456"), c.expected) << c.what;
}

TEST_F(DoorTest, TotalsGoIntoANewFileRenamedOverTheOld) {
  std::string old = numbered(1, 16) + "1\r\n22\r\n" + numbered(19, 25);
  writeFile("userinfo.dat", old);
  // A leftover work file must neither stop the update nor leak its text into the result.
  writeFile("userinfo.$$$", "left by a run that crashed");
  Door& d = makeDoor();
  d.session.filesThisSession = 3;
  // The second total is in units of 1000 bytes: 1250000 gives 1250, where 1024 would give 1220.
  d.session.bytesThisSession = 1250000;
  WriteTotals(d);
  EXPECT_EQ(readFile("userinfo.dat"), numbered(1, 16) + "3\r\n1250\r\n" + numbered(19, 25));
  EXPECT_FALSE(exists("userinfo.$$$"));
}

TEST_F(DoorTest, AUserInfoLinkedOutOfTheDirectoryIsNamedWithTheTotals) {
  // Lies beside the test directory, not in it, so the link leads outside.
  const fs::path decoy = dir.parent_path() / (dir.filename().string() + "-decoy.dat");
  std::string old = numbered(1, 25);
  { std::ofstream(decoy, std::ios::binary) << old; }
  fs::create_symlink(decoy, dir / "userinfo.dat");
  Door& d = makeDoor();
  d.session.filesThisSession = 2;
  d.session.bytesThisSession = 70000;
  WriteTotals(d);
  std::ifstream in(decoy, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old) << "the link's target is left alone";
  // Removed before the ASSERT below, which would leave the test early and the decoy behind.
  fs::remove(decoy);
  // is_symlink looks at the link itself, so it holds although the target is now gone.
  EXPECT_TRUE(fs::is_symlink(dir / "userinfo.dat"));
  ASSERT_EQ(d.session.operatorNotes.size(), 1u);
  EXPECT_EQ(d.session.operatorNotes[0],
            "userinfo.dat cannot be written: it cannot be opened: access denied (read-only, another owner's, or a "
            "link out of the drive); this call's totals were 2 files, 70 KB");
}

// The totals update an existing file only; a missing one is not created, and no work file remains.
TEST_F(DoorTest, NoUserInfoMeansNothingIsWritten) {
  Door& d = makeDoor();
  WriteTotals(d);
  EXPECT_FALSE(exists("userinfo.dat"));
  EXPECT_FALSE(exists("userinfo.$$$"));
}

}  // namespace
}  // namespace mv::test
