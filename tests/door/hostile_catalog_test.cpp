// Catalog fields holding terminal controls, 0xFF, NUL and paths that try to climb out of the CD:
// the caller gets the fields' bytes as the result line lays them out, and the protocol driver
// bridge reaches no file outside the CD's directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "door/download/download.h"
#include "door/download/mark_list.h"
#include "door/search/display_list.h"
#include "platform/dsz_bridge/dsz_bridge.h"
#include "tests/door/catalog_fixture.h"

namespace mv::test {
namespace {

// A field as the card keeps it: a NUL ends it.
std::string upToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

// The result line from the fields: the number in columns 1-2, the name at 4, the size at 17, the
// date at 26, the description at 35 (cut to 40), blanks up to column 49.
std::string expectedLine(int number, const CatalogCard& c) {
  std::string line(49, ' ');
  auto put = [&](size_t column, size_t count, const std::string& field) {
    std::string text = upToNul(field).substr(0, count);
    if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
    line.replace(column - 1, text.size(), text);
  };
  put(1, 2, std::to_string(number));
  put(4, 12, c.filename);
  put(17, 7, c.size);
  put(26, 8, c.date);
  put(35, 40, c.text);
  return line;
}

TEST_F(SearchTest, ControlBytesInTheFieldsReachTheCallerAsTheyAre) {
  using namespace std::string_literals;
  const CatalogCard cards[] = {
      {"\x1B[2J\x07\xFF.ZIP", "12\x08\x7F", "\x1B[5m\x01", "HOSTILE \x1B[2J\x1B[0m\x07\xFF\x0C\x1A\x7F end", "01",
       "\\\x1B[2J\x07\xFF"},
      {"CUT.ZIP", "1234", "01-02-95", "HOSTILE cut\0HIDDEN words"s, "01", "\\UTIL"},
  };
  Door& d = doorWithCatalog({cards[0], cards[1]});
  caller.after("zzz)", "HOSTILE\r").after(std::string(kPagePrompt), "\x1B");
  TextSearch(d);
  EXPECT_EQ(caller.wire(), kTextPrompt + Typed("HOSTILE") + expectedLine(1, cards[0]) + kLineEnd +
                               expectedLine(2, cards[1]) + kLineEnd + kPrompt + kMenuAgain);
  EXPECT_EQ(DisplayLine(d, 1), "D:\\\x1B[2J\x07\xFF\\\x1B[2J\x07\xFF.ZIP  12\x08\x7F");

  // What stands after a NUL is not part of the description: it is not found.
  size_t from = caller.wire().size();
  caller.after("zzz)", "HIDDEN\r").after(std::string(kPagePrompt), "\x1B");
  TextSearch(d);
  EXPECT_TRUE(listed(caller.wire().substr(from)).empty());
}

struct HostileDownloadTest : SearchTest {
  fs::path tree = cdTree(dir), cd = tree / kCdDirectory;
  vpc::DszBridge bridge{dos, [](int) { return nullptr; }};

  HostileDownloadTest() {
    // The files a climbing path would reach, and a link out of the CD.
    for (const fs::path& p : {tree / "srv" / "etc", tree / "etc", cd / "UTIL", cd / "etc"}) fs::create_directories(p);
    for (const fs::path& p : {tree / "srv" / "etc" / "passwd", tree / "etc" / "group", tree / "etc" / "passwd"})
      std::ofstream(p) << "outside\n";
    std::ofstream(cd / "UTIL" / "good.zip") << "inside\n";
    fs::create_symlink(tree / "etc" / "passwd", cd / "UTIL" / "link.zip");
    driver = [this](const vpc::ChildRun& run, uint8_t& code) { return bridge.run(run, code); };
  }
};

TEST_F(HostileDownloadTest, PathsOutOfTheCdAreNotSentNorCharged) {
  Door& d = downloadDoor({
      {"GOOD.ZIP", "7", "01-02-95", "good", "01", "\\UTIL"},
      {"PASSWD", "7", "01-02-95", "up", "01", "..\\..\\ETC"},
      {"GROUP", "7", "01-02-95", "root", "01", "\\..\\..\\..\\etc"},
      {"HOSTS", "7", "01-02-95", "host", "01", "/etc"},
      {"LINK.ZIP", "7", "01-02-95", "link", "01", "\\UTIL"},
  });
  const struct {
    const char* word;
    std::string path;
    std::string report;  // the CD's own file gets as far as the line, which this test has none of
  } cases[] = {
      {"good", "D:\\UTIL\\GOOD.ZIP", "no line on COM1"},
      // ".." stops at the CD's root: these name the CD's own (empty) etc directory.
      {"up", "D:..\\..\\ETC\\PASSWD", "no such file: D:..\\..\\ETC\\PASSWD"},
      {"root", "D:\\..\\..\\..\\etc\\GROUP", "no such file: D:\\..\\..\\..\\etc\\GROUP"},
      {"host", "D:/etc\\HOSTS", "no such file: D:/etc\\HOSTS"},
      // A link that points out of the CD is refused.
      {"link", "D:\\UTIL\\LINK.ZIP", "no such path: D:\\UTIL\\LINK.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ClearMarks(d);
    searchAndMark(d, c.word, {"1\r"});
    ASSERT_EQ(MarkedPath(d, 1), c.path);

    size_t from = caller.wire().size();
    caller.after("[Y]modem or [Z]modem", "z\r");
    Download(d);
    EXPECT_EQ(bridge.lastReport(), c.report);
    EXPECT_NE(caller.wire().find(std::string(kTransferFailed), from), std::string::npos);
    EXPECT_EQ(d.session.filesThisSession, 0);
    EXPECT_EQ(d.session.bytesThisSession, 0);
    // Whatever DOS makes of the path stays on the CD.
    std::string host;
    if (dos.hostPath(c.path, host) == vpc::DosError::kNone) {
      EXPECT_EQ(host.rfind(cd.string() + "/", 0), 0u) << host;
    }
  }
}

// The driver's tail has no quoting and its list one path a line: a card's directory with a blank,
// a tab or a line end would have it send a second file, one of the door's own on C:.
TEST_F(HostileDownloadTest, APathTheDriverWouldSplitIsNotSent) {
  Door& d = downloadDoor({
      {"USERINFO.DAT", "7", "01-02-95", "blank", "01", "\\UTIL\\GOOD.ZIP C:"},
      {"DOOR.SYS", "7", "01-02-95", "tab", "01", "\\UTIL\\GOOD.ZIP\tC:"},
      {"MARVOTH.CFG", "7", "01-02-95", "line", "01", "\\UTIL\\GOOD.ZIP\r\nC:"},
  });
  std::vector<std::string> tails;
  driver = [&](const vpc::ChildRun& run, uint8_t& code) {
    tails.push_back(run.commandTail);
    return bridge.run(run, code);
  };
  for (const char* word : {"blank", "tab", "line"}) {
    SCOPED_TRACE(word);
    ClearMarks(d);
    searchAndMark(d, word, {"1\r"});
    ASSERT_EQ(MarkedCount(d.session), 1);
    size_t from = caller.wire().size();
    caller.after("[Y]modem or [Z]modem", "z\r");
    Download(d);
    EXPECT_NE(caller.wire().find(std::string(kTransferFailed), from), std::string::npos);
    EXPECT_EQ(d.session.filesThisSession, 0);
  }
  // One file by name.
  size_t from = caller.wire().size();
  caller.after("[Z]modem", "z\r").after("Enter file name:", "userinfo.dat\r");
  Download(d);
  EXPECT_NE(caller.wire().find(std::string(kTransferFailed), from), std::string::npos);
  EXPECT_EQ(d.session.filesThisSession, 0);
  EXPECT_EQ(d.session.bytesThisSession, 0);
  EXPECT_TRUE(tails.empty()) << "the driver ran with " << tails.front();
}

}  // namespace
}  // namespace mv::test
