#pragma once
// mvscan's window on the local screen: the directory being read, the files read so far, the
// latest add's message and status text, and how to stop. A field is drawn only when its text
// changes, and the count every few files (and at each directory and the scan's end), as a
// person reads it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "line/screen/screen_adapter.h"

namespace mv::scan {

class ScanWindow {
 public:
  static constexpr int16_t kColumn = 12, kRow = 5, kWidth = 56, kHeight = 12;
  static constexpr int16_t kLabelColumn = kColumn + 3, kValueColumn = kColumn + 16;
  static constexpr int16_t kDriveRow = kRow + 2, kDirectoryRow = kRow + 4, kCountRow = kRow + 6,
                           kMessageRow = kRow + 8, kStopRow = kRow + 10;
  static constexpr int16_t kValueWidth = kColumn + kWidth - 2 - kValueColumn;
  // The count is drawn at every this many files.
  static constexpr uint32_t kCountStep = 16;

  explicit ScanWindow(ScreenAdapter& screen) : screen_(screen) {}

  void Draw(char drive);
  void ShowDirectory(const std::string& directory);
  void ShowCount(uint32_t files);
  // The count as it stands, when it was not drawn yet.
  void ShowCountNow();
  // Null shows nothing, leaving what was there.
  void ShowStatus(const char* statusText, const std::string& message = "");

 private:
  void ShowField(int16_t row, std::string_view text);
  ScreenAdapter& screen_;
  std::array<std::string, kHeight> shown_;  // what each row's field shows
  uint32_t files_ = 0, filesShown_ = UINT32_MAX;
  const char* statusShown_ = nullptr;
  std::string messageShown_;
};

}  // namespace mv::scan
