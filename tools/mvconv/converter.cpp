#include "tools/mvconv/converter.h"

#include <string>

#include "line/text/find_text.h"
#include "tools/fill/catalog_fill.h"
#include "tools/fill/list_line.h"
#include "tools/fill/status_text.h"
#include "tools/mvconv/progress_window.h"

namespace mv {

namespace {

constexpr int16_t kHeaderBeepHz = 3000;
constexpr int16_t kHeaderBeepTicks = 2;
constexpr const char* kHeaderMark = "~!";
// The description: columns 32 to 76 of the line.
constexpr uint16_t kTextColumn = 32, kTextLength = 45;

// Category and directory in force for the lines that follow a header line.
struct CurrentPlace {
  std::string category, directory;
};

void FillCard(CardLayout& master, const ListLine& line, const CurrentPlace& place) {
  master.SetText("catagory", place.category);
  master.SetText("directory", place.directory);
  master.SetText("filename", line.Word(1));
  master.SetText("size", line.Word(2));
  master.SetText("date", line.Word(3));
  master.SetText("text", line.Columns(kTextColumn, kTextLength));
}

// Every line of the open list; true when ESC ended it before the end of the list.
bool ConvertLines(CatalogTool& tool, CatalogFill& fill, InputList& input, ProgressWindow& window) {
  ListLine line;
  CurrentPlace place;
  std::string message;
  launch::ToolCounts& counts = fill.Counts();
  counts.input = input.Handle();
  bool escape = false, last = false;
  while (!escape && !last) {
    window.ShowCategory(place.category);
    window.ShowDirectory(place.directory);
    escape = tool.EscapePressed();
    if (input.Next(line.Buffer(), last)) {
      ++counts.linesRead;
      line.Split();
      if (line.FirstWordHas(kHeaderMark, kFindExact)) {
        window.ClearDirectory();
        tool.screen.Beep(kHeaderBeepHz, kHeaderBeepTicks);
        place.category = line.Word(2);
        place.directory = "\\" + line.Word(3);
      }
      if (line.FirstWordHas(".", kFindIgnoreCase)) {
        FillCard(tool.master, line, place);
        IndexStatus status = fill.AddCard(line.Text(), message);
        window.ShowMessage(message, ConverterAddText(status));
      }
    }
    line.Clear();
    ClearCard(tool.master);
    window.ShowCount(fill.Handed());
    fill.Report();
  }
  counts.input = launch::kNoInput;
  return escape && !last;
}

}  // namespace

const char* ConverterAddText(IndexStatus status) {
  switch (uint8_t(status)) {
    case 2: return "disk full";
    case 3: return "no memory";
    case 4: return "end of file";
    case 5: return "file not open";
    case 6: return "file protected";
    case 7: return "error occuredd";
    case 8: return "disk error        \r";
    case 9: return "dupped key       \r";
    case 10: return "key Var not \rfound";
    case 11: return "key ID not found \r   ";
    default: return nullptr;
  }
}

launch::ToolResult ConverterMain(CatalogTool& tool) {
  launch::ToolResult result;
  result.inputName = kFileListName;
  ProgressWindow window(tool.screen);
  window.Draw();
  {
    CatalogFill fill(tool);
    uint8_t created = 0, opened = 0;
    fill.StartSkipped(kOpenWrite, created, opened);
    if (!fill.SkippedOpen())
      result.warning = std::string(kSkippedName) + " could not be made: lines refused as duplicates are not kept";
    IndexStatus open = fill.OpenCatalog();
    window.ShowStatus(CatalogOpenText(open));
    if (open != IndexStatus::kDone) {
      result.failure = CatalogFailure(open);
    } else {
      InputList input(tool.machine, kFileListName);
      uint8_t status = input.Open();
      if (status != kOpenDone) {
        result.failure = InputFailure(kFileListName, status);
      } else {
        result.stopped = ConvertLines(tool, fill, input, window);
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
