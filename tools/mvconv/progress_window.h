#pragma once
// The converter's progress window: a framed window titled " Statistics/Progress " with the labels
// "Category", "Directory", "Line count" and "Messages" on every other line, the current category
// and directory, the count of file lines handed to the catalog, the latest add's message and
// status text beside them, and the line that says how to stop.
#include <cstdint>
#include <string>

#include "line/screen/screen_adapter.h"

namespace mv {

class ProgressWindow {
 public:
  // The window's frame, in cells.
  static constexpr int16_t kColumn = 12, kRow = 5, kWidth = 56, kHeight = 14;
  // Rows and columns inside it.
  static constexpr int16_t kLabelColumn = kColumn + 3;
  static constexpr int16_t kValueColumn = kColumn + 16;
  static constexpr int16_t kCategoryRow = kRow + 2, kDirectoryRow = kRow + 4, kCountRow = kRow + 6,
                           kMessageRow = kRow + 8, kStopRow = kRow + 12;
  // The message text stands after the status text's room.
  static constexpr int16_t kStatusWidth = 18;
  static constexpr int16_t kMessageColumn = kValueColumn + kStatusWidth + 1;
  static constexpr int16_t kValueWidth = kColumn + kWidth - 2 - kValueColumn;

  explicit ProgressWindow(ScreenAdapter& screen) : screen_(screen) {}

  void Draw();
  void ShowCategory(const std::string& category);
  void ShowDirectory(const std::string& directory);
  void ClearDirectory();
  void ShowCount(uint32_t count);
  // The latest add: its status text (one or two CR-separated lines; null shows nothing, leaving
  // what was there) and the message text.
  void ShowMessage(const std::string& message, const char* statusText);
  // The catalog's open status text, where the add texts go later.
  void ShowStatus(const char* statusText);

 private:
  void ShowField(int16_t row, int16_t column, int16_t width, const std::string& text);
  // Whether `text` differs from what `shown` holds (which then takes it): a field is drawn again
  // only when what it shows changes.
  static bool Changes(std::string& shown, bool& known, const std::string& text);

  ScreenAdapter& screen_;
  // What the fields show since the window was drawn (or the directory cleared).
  std::string category_, directory_, message_, status_;
  bool categoryKnown_ = false, directoryKnown_ = false, messageKnown_ = false, statusKnown_ = false;
};

}  // namespace mv
