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
  for (std::string& s : shown_) s.clear();
  filesShown_ = UINT32_MAX;
  statusShown_ = nullptr;
  const char letter[] = {drive, ':', '\0'};
  ShowField(kDriveRow, letter);
}

void ScanWindow::ShowDirectory(const std::string& directory) {
  ShowCountNow();
  ShowField(kDirectoryRow, directory.empty() ? "\\" : directory);
}

void ScanWindow::ShowCount(uint32_t files) {
  files_ = files;
  if (files % kCountStep == 0) ShowCountNow();
}

void ScanWindow::ShowCountNow() {
  if (files_ == filesShown_) return;
  filesShown_ = files_;
  ShowField(kCountRow, std::to_string(files_));
}

void ScanWindow::ShowField(int16_t row, std::string_view text) {
  // Blank to the field's width, so a shorter value covers a longer one.
  text = text.substr(0, size_t(kValueWidth));
  std::string& shown = shown_[size_t(row - kRow)];
  if (shown.size() == size_t(kValueWidth) && std::string_view(shown).substr(0, text.size()) == text &&
      shown.find_first_not_of(' ', text.size()) == std::string::npos)
    return;
  shown.assign(text);
  shown.resize(size_t(kValueWidth), ' ');
  screen_.DrawText(kValueColumn, row, shown.c_str());
}

void ScanWindow::ShowStatus(const char* statusText, const std::string& message) {
  if (!statusText) return;
  // The texts are constants: the same one with the same message shows what is there.
  if (statusText == statusShown_ && message == messageShown_) return;
  statusShown_ = statusText;
  messageShown_ = message;
  std::string_view first = statusText;
  // Only the first of its lines: the window has one row for it.
  first = first.substr(0, first.find('\r'));
  if (message.empty()) {
    ShowField(kMessageRow, first);
  } else {
    std::string text(first);
    text += ' ';
    text += message;
    ShowField(kMessageRow, text);
  }
}

}  // namespace mv::scan
