#pragma once
// mvscan's window on the local screen: the directory being read, the files read so far, the
// latest add's message and status text, and how to stop.
#include <cstdint>
#include <string>

#include "line/screen/screen_adapter.h"

namespace mv::scan {

class ScanWindow {
 public:
  static constexpr int16_t kColumn = 12, kRow = 5, kWidth = 56, kHeight = 12;
  static constexpr int16_t kLabelColumn = kColumn + 3, kValueColumn = kColumn + 16;
  static constexpr int16_t kDriveRow = kRow + 2, kDirectoryRow = kRow + 4, kCountRow = kRow + 6,
                           kMessageRow = kRow + 8, kStopRow = kRow + 10;
  static constexpr int16_t kValueWidth = kColumn + kWidth - 2 - kValueColumn;

  explicit ScanWindow(ScreenAdapter& screen) : screen_(screen) {}

  void Draw(char drive);
  void ShowDirectory(const std::string& directory) { ShowField(kDirectoryRow, directory.empty() ? "\\" : directory); }
  void ShowCount(uint32_t files) { ShowField(kCountRow, std::to_string(files)); }
  // Null shows nothing, leaving what was there.
  void ShowStatus(const char* statusText, const std::string& message = "");

 private:
  void ShowField(int16_t row, const std::string& text);
  ScreenAdapter& screen_;
};

}  // namespace mv::scan
