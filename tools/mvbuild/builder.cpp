/*
 * Makes a catalog card from each list line whose first word holds a dot. BuilderMain loads the
 * directory entries before the fill, because each card's directory is chosen from them. BuildSteps
 * is the set of callbacks handed to RunFill: it fills the tool's master card, adds it through
 * CatalogFill and shows the outcome.
 */
#include "tools/mvbuild/builder.h"

#include <string>

#include "line/text/find_text.h"
#include "tools/fill/fill_run.h"
#include "tools/mvbuild/build_screen.h"
#include "tools/mvbuild/directory_list.h"

namespace mv {

namespace {

// The fixed columns of a volume list line.
constexpr uint16_t kDateColumn = 24, kDateLength = 8;
constexpr uint16_t kTextColumn = 32, kTextLength = 45;
// Columns 78 and 79, the last two of a full line; the text field before them ends at 32 + 45 - 1 =
// 76.
constexpr uint16_t kCategoryColumn = 78, kCategoryLength = 2;

class BuildSteps : public FillSteps {
 public:
  BuildSteps(CatalogTool& tool, BuildScreen& screen, const DirectoryList& directories)
      : tool_(tool), screen_(screen), directories_(directories) {}

  void SkippedStarted(uint8_t created, uint8_t opened) override {
    screen_.ShowCreateStatus(created);
    screen_.ShowOpenStatus(opened);
  }

  void CatalogOpened(IndexStatus status) override { screen_.ShowCatalogStatus(status); }

  void TakeLine(const ListLine& line, CatalogFill& fill) override {
    // A line without a dot in its first word leaves the master card untouched and adds nothing.
    if (!line.FirstWordHas(".", kFindIgnoreCase)) return;
    CardLayout& master = tool_.master;
    master.SetText("filename", line.Word(1));
    master.SetText("size", line.Word(2));
    master.SetText("date", line.Columns(kDateColumn, kDateLength));
    master.SetText("text", line.Columns(kTextColumn, kTextLength));
    master.SetText("catagory", line.Columns(kCategoryColumn, kCategoryLength));
    // Read back from the card, so the directory is chosen by the name as the field holds it, not
    // by the word from the line.
    std::string filename;
    master.GetText("filename", filename);
    master.SetText("directory", directories_.DirectoryFor(filename));
    IndexStatus status = fill.AddCard(line.Text(), message_);
    screen_.ShowAdd(message_, status);
  }

  void AfterLine(uint32_t handed) override { screen_.ShowCounter(handed); }

 private:
  CatalogTool& tool_;
  BuildScreen& screen_;
  const DirectoryList& directories_;
  std::string message_;
};

}  // namespace

launch::ToolResult BuilderMain(CatalogTool& tool) {
  launch::ToolResult result;
  tool.screen.SetGraphicsMode();
  BuildScreen screen(tool.screen, tool.runTime.cards());
  DirectoryList directories;
  uint8_t read = directories.Read(tool.machine);
  if (read != kOpenDone) {
    result.failure = InputFailure(kDirectoryListName, read);
  } else {
    screen.ShowDirectories(directories.Card());
    BuildSteps steps(tool, screen, directories);
    result = RunFill(tool, kVolumeListName, kOpenReadWrite, steps);
  }
  // Reached on both paths: the program is also ended when the directory list did not open and no
  // fill was run.
  tool.runTime.end().finish();
  return result;
}

}  // namespace mv
