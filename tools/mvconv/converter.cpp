/*
 * Turns a list of header lines and file lines into catalog cards. A header sets the category and
 * directory that ConvertSteps keeps, and each later file line copies them into the master card
 * before adding it. The order of the list therefore decides where a file belongs. ConverterMain
 * draws the window before RunFill, since the callbacks write into it.
 */
#include "tools/mvconv/converter.h"

#include <string>

#include "line/text/find_text.h"
#include "tools/fill/fill_run.h"
#include "tools/fill/status_text.h"
#include "tools/mvconv/progress_window.h"

namespace mv {

namespace {

constexpr int16_t kHeaderBeepHz = 3000;
constexpr int16_t kHeaderBeepTicks = 2;
constexpr const char* kHeaderMark = "~!";
// The description: columns 32 to 76 of the line.
constexpr uint16_t kTextColumn = 32, kTextLength = 45;
constexpr OwnAddTexts kAddTexts{"disk error        \r", "key Var not \rfound"};

class ConvertSteps : public FillSteps {
 public:
  ConvertSteps(CatalogTool& tool, ProgressWindow& window) : tool_(tool), window_(window) {}

  void CatalogOpened(IndexStatus status) override { window_.ShowStatus(CatalogOpenText(status)); }

  // Shows the values in force before the line is taken, so those of a header appear with the line
  // after it.
  void BeforeLine() override {
    window_.ShowCategory(category_);
    window_.ShowDirectory(directory_);
  }

  void TakeLine(const ListLine& line, CatalogFill& fill) override {
    if (line.FirstWordHas(kHeaderMark, kFindExact)) {
      // ShowDirectory does not pad its text, so the old name is blanked here before a shorter one
      // can follow.
      window_.ClearDirectory();
      tool_.screen.Beep(kHeaderBeepHz, kHeaderBeepTicks);
      category_ = line.Word(2);
      // "~! GAMES UTIL" gives category "GAMES" and directory "\UTIL"; without a third word the
      // directory is a lone backslash.
      directory_ = "\\" + line.Word(3);
    }
    // Not an else: a header whose first word also holds a dot makes a card too, with the values
    // just set.
    if (line.FirstWordHas(".", kFindIgnoreCase)) {
      CardLayout& master = tool_.master;
      master.SetText("catagory", category_);
      master.SetText("directory", directory_);
      master.SetText("filename", line.Word(1));
      master.SetText("size", line.Word(2));
      master.SetText("date", line.Word(3));
      master.SetText("text", line.Columns(kTextColumn, kTextLength));
      IndexStatus status = fill.AddCard(line.Text(), message_);
      window_.ShowMessage(message_, ConverterAddText(status));
    }
  }

  void AfterLine(uint32_t handed) override { window_.ShowCount(handed); }

 private:
  CatalogTool& tool_;
  ProgressWindow& window_;
  // In force for the lines after a header line; empty before the first.
  std::string category_, directory_;
  std::string message_;
};

}  // namespace

const char* ConverterAddText(IndexStatus status) { return AddStatusText(status, kAddTexts); }

launch::ToolResult ConverterMain(CatalogTool& tool) {
  tool.screen.SetGraphicsMode();
  ProgressWindow window(tool.screen);
  window.Draw();
  ConvertSteps steps(tool, window);
  launch::ToolResult result = RunFill(tool, kFileListName, kOpenWrite, steps);
  tool.runTime.end().finish();
  return result;
}

}  // namespace mv
