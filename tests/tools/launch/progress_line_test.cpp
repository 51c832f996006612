// Progress without a console: a line a second with the share of the input read, and the run's
// last word with its exit status.
#include <sstream>

#include "tests/tools/catalog_tool_fixture.h"
#include "tools/launch/progress_line.h"
#include "tools/launch/tool_launcher.h"

namespace mv::test {
namespace {

using launch::ToolCounts;
using launch::ToolResult;

class ProgressLineTest : public CatalogToolFixture {};

TEST_F(ProgressLineTest, OneLineASecondWithTheShareRead) {
  Write("allfiles.txt", std::string(200, 'x'));
  uint16_t handle = 0;
  ASSERT_EQ(dos->open("allfiles.txt", 0, handle), vpc::DosError::kNone);
  uint32_t at = 0;
  // Position 50 in a file of 200 bytes is the 25% expected below.
  dos->seek(handle, vpc::SeekMethod::kFromStart, 50, at);

  std::ostringstream out;
  uint64_t now = 0;
  // The line takes its time from a function, here one that returns `now` in microseconds, so the
  // test moves time by assignment.
  launch::ProgressLine line(out, "mvconv", *dos, [&now] { return now; });
  ToolCounts counts{120, 100, 3, handle};
  line.update(counts);
  now = 999999;
  line.update(counts);
  EXPECT_EQ(out.str(), "") << "nothing within the first second";
  now = 1000000;
  line.update(counts);
  // Half a second after the line just printed, so this update adds nothing; the check below
  // compares the whole output and would show a second line.
  now = 1500000;
  line.update(counts);
  EXPECT_EQ(out.str(), "mvconv: 120 lines read, 100 cards added, 3 skipped, 25% read\n");
  uint32_t still = 0;
  // A seek of 0 from the current position reads the position without moving it. Working out the
  // share must not change where the tool reads next.
  dos->seek(handle, vpc::SeekMethod::kFromCurrent, 0, still);
  EXPECT_EQ(still, 50u) << "the input's position is left alone";

  // With no input there is nothing to take a share of, so the percentage is left off. The earlier
  // line is still in `out`, hence the search for the last one.
  counts.input = launch::kNoInput;
  now = 2000000;
  line.update(counts);
  EXPECT_EQ(out.str().substr(out.str().rfind("mvconv")), "mvconv: 120 lines read, 100 cards added, 3 skipped\n");
  dos->close(handle);
}

// A failure or warning gets a line of its own, ahead of the totals when the result has them. Only
// a failure makes the status 1: a stop by ESC or a warning leaves it 0. A stopped run does not
// claim the whole of its input.
TEST(FinishRunTest, LastWordAndExitStatus) {
  struct Case {
    ToolResult result;
    std::string said;
    int status;
  };
  ToolResult done;
  done.hasTotals = true;
  done.totals = ToolCounts{7, 5, 1};
  done.inputName = "allfiles.txt";
  ToolResult stopped = done;
  stopped.stopped = true;
  ToolResult failed;
  failed.failure = "cannot open allfiles.txt: no such file";
  ToolResult unclosed = done;
  unclosed.failure = "the catalog vol-idx.crd was not closed whole";
  ToolResult warned = done;
  warned.warning = "skipped.txt could not be made";
  const Case cases[] = {
      {done, "mvconv: done: 7 lines read, 5 cards added, 1 skipped (the whole of allfiles.txt)\n", 0},
      {stopped, "mvconv: stopped by ESC: 7 lines read, 5 cards added, 1 skipped\n", 0},
      {failed, "mvconv: cannot open allfiles.txt: no such file\n", 1},
      {unclosed,
       "mvconv: the catalog vol-idx.crd was not closed whole\n"
       "mvconv: done: 7 lines read, 5 cards added, 1 skipped (the whole of allfiles.txt)\n",
       1},
      {warned,
       "mvconv: skipped.txt could not be made\n"
       "mvconv: done: 7 lines read, 5 cards added, 1 skipped (the whole of allfiles.txt)\n",
       0},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(launch::FinishRun("mvconv", c.result, err), c.status) << c.said;
    EXPECT_EQ(err.str(), c.said);
  }
}

}  // namespace
}  // namespace mv::test
