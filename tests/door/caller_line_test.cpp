// door32.sys as the launcher reads it: which line each file names, and the files it refuses.
#include "door/launch/caller_line.h"

#include <gtest/gtest.h>

#include "tests/temp_files.h"

namespace mv {
namespace {

TEST(Door32File, NamesTheLineOrIsRefused) {
  struct Case {
    const char* text;
    bool ok;
    const char* line;
    bool telnet;
  };
  const Case cases[] = {
      {"2\r\n5\r\n115200\r\n", true, "fd:5", true},
      {"1\n65535\n", true, "fd:65535", false},
      {"0\r\n", true, "stdio", false},
      // A descriptor past what a line can name is the file's fault, not the line option's.
      {"1\n77777\n", false, "", false},
      {"2\r\n\r\n", false, "", false},
      {"3\r\n5\r\n", false, "", false},
      {"2\r\n-5\r\n", false, "", false},
  };
  vpc::test::TempDir dir("door32");
  const std::string path = (dir.root / "door32.sys").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vpc::test::spill(path, c.text);
    std::string line, error;
    bool telnet = false;
    ASSERT_EQ(lineFromDoor32(path, line, telnet, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(telnet, c.telnet);
      vpc::LineSpec parsed;
      EXPECT_EQ(vpc::parseLineSpec(line, parsed), "");
    } else {
      EXPECT_NE(error.find(path), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace mv
