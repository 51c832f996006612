#pragma once
// The result list of the text and category searches on the local screen, with the field beside
// it (category and directory of the latest line), the count field and the status line.
//
// A page holds 30 lines; the screen shows the latest 16 of them, the older ones scrolling up. At
// the wait after a full page the operator may look over the whole page (Up, Down, Page Up, Page
// Down, Home, End) before any other key goes on with a cleared list, or ESC stops the search.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_layout.h"
#include "platform/runtime/run_time.h"

namespace mv {

class ResultList {
 public:
  static constexpr int kPageLines = 30;
  static constexpr int kVisibleLines = 16;
  // Screen rows: the list, the fields below it, the status line.
  static constexpr int kTopRow = 7;
  static constexpr int kFieldRow = kTopRow + kVisibleLines;
  static constexpr int kStatusRow = kFieldRow + 1;
  static constexpr int kCountColumn = 70;

  explicit ResultList(vpc::RunTime& runTime) : runTime_(runTime) {}

  // Row 1, no lines on the page, count 0; the list and its fields cleared.
  void Reset();
  // The card in the record buffer as a line at the current row; the field beside the list shows
  // its category and directory.
  void Add(const CardLayout& card);
  // A line of the program's own at the current row.
  void AddText(std::string_view text);
  bool PageFull() const { return int(page_.size()) >= kPageLines; }
  // The wait after a full page: false when ESC (or no key ever coming) stops the search; else the
  // list is cleared and the next line goes to the top row.
  bool WaitAfterPage();

  void AddToCount() { ++count_; }
  void ShowCount();
  uint32_t count() const { return count_; }
  const std::vector<std::string>& page() const { return page_; }

  void ShowStatus(std::string_view text);

 private:
  void Draw(int firstLine);
  void Show(int row, int column, int width, std::string_view text, uint8_t attr);

  vpc::RunTime& runTime_;
  std::vector<std::string> page_;
  uint32_t count_ = 0;
};

// A key event that is ESC.
bool IsEscape(const vpc::KeyEvent& key);

}  // namespace mv
