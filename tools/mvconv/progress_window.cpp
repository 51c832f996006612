/*
 * Keeps each field's last drawn text beside a known flag, so a repeated value costs no drawing.
 * Draw comes first: it puts up the frame and labels and forgets the old values. The count is the
 * exception, drawn on each call.
 */
#include "tools/mvconv/progress_window.h"

namespace mv {

bool ProgressWindow::Changes(std::string& shown, bool& known, const std::string& text) {
  if (known && shown == text) return false;
  shown = text;
  known = true;
  return true;
}

void ProgressWindow::Draw() {
  // The new window shows no values yet; a flag left set would make Changes skip an equal text and
  // leave its field blank.
  categoryKnown_ = directoryKnown_ = messageKnown_ = statusKnown_ = false;
  int16_t depth = 0;
  screen_.OpenWindow(kColumn, kRow, kWidth, kHeight, " Statistics/Progress ", depth);
  screen_.DrawText(kLabelColumn, kCategoryRow, "Category");
  screen_.DrawText(kLabelColumn, kDirectoryRow, "Directory");
  screen_.DrawText(kLabelColumn, kCountRow, "Line count");
  screen_.DrawText(kLabelColumn, kMessageRow, "Messages");
  screen_.DrawText(kLabelColumn, kStopRow, "ESC to terminate conversion program");
}

void ProgressWindow::ShowField(int16_t row, int16_t column, int16_t width, const std::string& text) {
  // Blank to the field's width, so a shorter value covers a longer one.
  std::string shown = text.substr(0, size_t(width));
  // With width 38, "GAMES" becomes five letters and 33 blanks.
  shown.resize(size_t(width), ' ');
  screen_.DrawText(column, row, shown.c_str());
}

void ProgressWindow::ShowCategory(const std::string& category) {
  if (Changes(category_, categoryKnown_, category)) ShowField(kCategoryRow, kValueColumn, kValueWidth, category);
}

// Drawn at its own length, without padding: ClearDirectory has to come between two directories for
// the tail of a longer one to go.
void ProgressWindow::ShowDirectory(const std::string& directory) {
  if (Changes(directory_, directoryKnown_, directory)) screen_.DrawText(kValueColumn, kDirectoryRow, directory.c_str());
}

void ProgressWindow::ClearDirectory() {
  // Forgotten too, so that the same directory is drawn again after the clearing.
  directoryKnown_ = false;
  screen_.ClearRegion(kValueColumn, kDirectoryRow, kValueWidth, 1);
}

void ProgressWindow::ShowCount(uint32_t count) {
  screen_.DrawText(kValueColumn, kCountRow, std::to_string(count).c_str());
}

// The status box takes columns 28 to 45, and the message gets the 19 columns from 47 to 65.
void ProgressWindow::ShowMessage(const std::string& message, const char* statusText) {
  ShowStatus(statusText);
  if (Changes(message_, messageKnown_, message))
    ShowField(kMessageRow, kMessageColumn, int16_t(kValueColumn + kValueWidth - kMessageColumn), message);
}

void ProgressWindow::ShowStatus(const char* statusText) {
  if (statusText && Changes(status_, statusKnown_, statusText))
    screen_.DrawTextBox(kValueColumn, kMessageRow, kStatusWidth, 2, statusText);
}

}  // namespace mv
