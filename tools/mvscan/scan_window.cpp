#include "tools/mvscan/scan_window.h"

namespace mv::scan {

void ScanWindow::Draw(char drive) {
  int16_t depth = 0;
  screen_.OpenWindow(kColumn, kRow, kWidth, kHeight, " Disc scan ", depth);
  screen_.DrawText(kLabelColumn, kDriveRow, "Drive");
  screen_.DrawText(kLabelColumn, kDirectoryRow, "Directory");
  screen_.DrawText(kLabelColumn, kCountRow, "Files read");
  screen_.DrawText(kLabelColumn, kMessageRow, "Messages");
  screen_.DrawText(kLabelColumn, kStopRow, "ESC to stop the scan");
  ShowField(kDriveRow, std::string(1, drive) + ":");
}

void ScanWindow::ShowField(int16_t row, const std::string& text) {
  // Blank to the field's width, so a shorter value covers a longer one.
  std::string shown = text.substr(0, size_t(kValueWidth));
  shown.resize(size_t(kValueWidth), ' ');
  screen_.DrawText(kValueColumn, row, shown.c_str());
}

void ScanWindow::ShowStatus(const char* statusText, const std::string& message) {
  if (!statusText) return;
  std::string text = statusText;
  // Only the first of its lines: the window has one row for it.
  text = text.substr(0, text.find('\r'));
  if (!message.empty()) text += " " + message;
  ShowField(kMessageRow, text);
}

}  // namespace mv::scan
