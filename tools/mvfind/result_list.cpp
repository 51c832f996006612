/*
 * Keeps the current page of result lines in memory and paints a 16-line window of it, with the
 * fields and the status line below. A new line moves the window to the end of the page; the wait
 * after a full page lets the operator move it, then clears the page or stops the search. Adding a
 * line does not enforce the page limit: callers test PageFull and then call WaitAfterPage.
 */
#include "tools/mvfind/result_list.h"

#include <algorithm>
#include <optional>

#include "platform/runtime/design_grid.h"
#include "platform/screen/scan_codes.h"
#include "tools/mvfind/result_line.h"

namespace mv {

namespace {

constexpr int kLineWidth = vpc::kScreenColumns;
constexpr int kBesideWidth = 3 + 2 + 23;
constexpr int kCountWidth = vpc::kScreenColumns - ResultList::kCountColumn;
// 3 + 2 + 23 = 28, so the prompt starts at column 30 and has 40 cells before the count at 70; its
// 37 characters fit.
constexpr int kPromptColumn = kBesideWidth + 2;
constexpr const char* kPagePrompt = "Any key: more  ESC: stop  Up/Dn: look";

// Where a key that looks over the page moves its first shown line; none for any other key.
std::optional<int> LookOver(const vpc::KeyEvent& key, int first, int last) {
  // A key that carries a character is no look-over key, whatever its scan code. The line returned
  // below may lie outside the page; the caller clamps it.
  if (key.ch != 0) return std::nullopt;
  switch (key.scan) {
    case vpc::kScanUp: return first - 1;
    case vpc::kScanDown: return first + 1;
    case vpc::kScanPageUp: return first - ResultList::kVisibleLines;
    case vpc::kScanPageDown: return first + ResultList::kVisibleLines;
    case vpc::kScanHome: return 0;
    case vpc::kScanEnd: return last;
    default: return std::nullopt;
  }
}

}  // namespace

bool IsEscape(const vpc::KeyEvent& key) { return key.scan == vpc::kScanEscape || key.ch == vpc::kCharEscape; }

void ResultList::Show(int row, int column, int width, std::string_view text, uint8_t attr) {
  std::string padded(text.substr(0, size_t(width)));
  // Padding to the full width wipes whatever longer text stood there before.
  padded.resize(size_t(width), ' ');
  vpc::Screen& screen = runTime_.screen();
  uint8_t saved = screen.attribute();
  screen.setAttribute(attr);
  runTime_.display().showText(vpc::designLine(row, column, width), padded);
  screen.setAttribute(saved);
}

void ResultList::Draw(int firstLine) {
  for (int i = 0; i < kVisibleLines; ++i) {
    // Rows past the end of the page are painted blank, so Draw(0) on an empty page clears the
    // list.
    size_t line = size_t(firstLine + i);
    Show(kTopRow + i, 0, kLineWidth, line < page_.size() ? page_[line] : std::string(), vpc::kAttrNormal);
  }
}

void ResultList::Reset() {
  page_.clear();
  count_ = 0;
  Draw(0);
  Show(kFieldRow, 0, kBesideWidth, "", vpc::kAttrField);
  Show(kFieldRow, kPromptColumn, kCountColumn - kPromptColumn, "", vpc::kAttrNormal);
  ShowCount();
  ShowStatus("");
}

void ResultList::AddText(std::string_view text) {
  page_.emplace_back(text);
  int size = int(page_.size());
  if (size <= kVisibleLines) Show(kTopRow + size - 1, 0, kLineWidth, page_.back(), vpc::kAttrNormal);
  else Draw(size - kVisibleLines);
}

void ResultList::Add(const CardLayout& card) {
  AddText(ResultLine(card));
  Show(kFieldRow, 0, kBesideWidth, CategoryAndDirectory(card), vpc::kAttrField);
}

void ResultList::ShowCount() { Show(kFieldRow, kCountColumn, kCountWidth, std::to_string(count_), vpc::kAttrField); }

void ResultList::ShowStatus(std::string_view text) { Show(kStatusRow, 0, kLineWidth, text, vpc::kAttrNormal); }

bool ResultList::WaitAfterPage() {
  // With 30 lines last is 14; Page Up from there asks for -2 and is clamped to 0.
  const int last = std::max(int(page_.size()) - kVisibleLines, 0);
  int first = last;
  Show(kFieldRow, kPromptColumn, kCountColumn - kPromptColumn, kPagePrompt, vpc::kAttrNormal);
  bool goOn = true;
  for (;;) {
    vpc::KeyEvent key = runTime_.nextKey(true);
    if (key.none() || IsEscape(key)) {
      goOn = false;
      break;
    }
    std::optional<int> to = LookOver(key, first, last);
    if (!to) break;
    first = std::clamp(*to, 0, last);
    Draw(first);
  }
  Show(kFieldRow, kPromptColumn, kCountColumn - kPromptColumn, "", vpc::kAttrNormal);
  // After a stop the page stays in memory and on the screen, so the last results remain readable.
  if (goOn) {
    page_.clear();
    Draw(0);
  }
  return goOn;
}

}  // namespace mv
