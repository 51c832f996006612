#include "tools/mvbuild/builder.h"

#include <string>

#include "line/text/find_text.h"
#include "tools/fill/catalog_fill.h"
#include "tools/fill/list_line.h"
#include "tools/mvbuild/build_screen.h"
#include "tools/mvbuild/directory_list.h"

namespace mv {

namespace {

// The fixed columns of a volume list line.
constexpr uint16_t kDateColumn = 24, kDateLength = 8;
constexpr uint16_t kTextColumn = 32, kTextLength = 45;
constexpr uint16_t kCategoryColumn = 78, kCategoryLength = 2;

void FillCard(CardLayout& master, const ListLine& line, const DirectoryList& directories) {
  master.SetText("filename", line.Word(1));
  master.SetText("size", line.Word(2));
  master.SetText("date", line.Columns(kDateColumn, kDateLength));
  master.SetText("text", line.Columns(kTextColumn, kTextLength));
  master.SetText("catagory", line.Columns(kCategoryColumn, kCategoryLength));
  std::string filename;
  master.GetText("filename", filename);
  master.SetText("directory", directories.DirectoryFor(filename));
}

// Every line of the open list; true when ESC ended it before the end of the list.
bool BuildLines(CatalogTool& tool, CatalogFill& fill, InputList& input, const DirectoryList& directories,
                BuildScreen& screen) {
  ListLine line;
  std::string message;
  launch::ToolCounts& counts = fill.Counts();
  counts.input = input.Handle();
  bool escape = false, last = false;
  while (!escape && !last) {
    escape = tool.EscapePressed();
    if (input.Next(line.Buffer(), last)) {
      ++counts.linesRead;
      line.Split();
      if (line.FirstWordHas(".", kFindIgnoreCase)) {
        FillCard(tool.master, line, directories);
        IndexStatus status = fill.AddCard(line.Text(), message);
        screen.ShowAdd(message, status);
      }
    }
    line.Clear();
    ClearCard(tool.master);
    screen.ShowCounter(fill.Handed());
    fill.Report();
  }
  counts.input = launch::kNoInput;
  return escape && !last;
}

}  // namespace

launch::ToolResult BuilderMain(CatalogTool& tool) {
  launch::ToolResult result;
  result.inputName = kVolumeListName;
  BuildScreen screen(tool.screen, tool.runTime.cards());
  DirectoryList directories;
  uint8_t read = directories.Read(tool.machine);
  if (read != kOpenDone) {
    result.failure = InputFailure(kDirectoryListName, read);
  } else {
    screen.ShowDirectories(directories.Card());
    CatalogFill fill(tool);
    uint8_t created = 0, opened = 0;
    fill.StartSkipped(kOpenReadWrite, created, opened);
    screen.ShowCreateStatus(created);
    screen.ShowOpenStatus(opened);
    if (!fill.SkippedOpen())
      result.warning = std::string(kSkippedName) + " could not be made: lines refused as duplicates are not kept";
    IndexStatus open = fill.OpenCatalog();
    screen.ShowCatalogStatus(open);
    if (open != IndexStatus::kDone) {
      result.failure = CatalogFailure(open);
    } else {
      InputList input(tool.machine, kVolumeListName);
      uint8_t status = input.Open();
      if (status != kOpenDone) {
        result.failure = InputFailure(kVolumeListName, status);
      } else {
        result.stopped = BuildLines(tool, fill, input, directories, screen);
        result.hasTotals = true;
      }
      input.Close();
    }
    fill.CloseAll();
    result.totals = fill.Counts();
  }
  tool.runTime.end().finish();
  return result;
}

}  // namespace mv
