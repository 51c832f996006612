/*
 * Puts a device error before the operator in a window and waits for one of the offered choices.
 * The report decides the buttons, the wrapped message and the buttons decide the window's size,
 * and a key loop moves the selection or ends the wait. The screen's clip and attribute are put
 * back before the answer is returned.
 */
#include "platform/runtime/device_error_box.h"

#include <algorithm>
#include <vector>

#include "platform/screen/scan_codes.h"

namespace vpc {

namespace {
struct Choice {
  DeviceErrorChoice choice;
  const char* label;
  char hotKey;
};
// Hot keys are lower case to suit the comparison in ask(). Continue and Cancel can share 'c'
// because they are not offered together.
constexpr Choice kTryAgain{DeviceErrorChoice::kTryAgain, " Try Again ", 't'};
constexpr Choice kContinue{DeviceErrorChoice::kContinue, " Continue ", 'c'};
constexpr Choice kCancel{DeviceErrorChoice::kCancel, " Cancel ", 'c'};
constexpr int kMinWidth = 30;
constexpr size_t kTextWidth = kScreenColumns - 6;
constexpr size_t kMaxLines = 4;
}  // namespace

// Breaks at the last blank that fits, provided it lies in the second half of the line; otherwise
// the text is cut at the full width. With width 10, "printer not ready" becomes "printer" and "not
// ready". Text beyond maxLines is dropped.
std::vector<std::string> DeviceErrorBox::wrap(const std::string& message, size_t width, size_t maxLines) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < message.size() && lines.size() < maxLines) {
    size_t n = std::min(width, message.size() - at);
    if (at + n < message.size()) {
      size_t blank = message.rfind(' ', at + n);
      if (blank != std::string::npos && blank > at + width / 2) n = blank - at;
    }
    lines.push_back(message.substr(at, n));
    at += n;
    while (at < message.size() && message[at] == ' ') ++at;
  }
  return lines;
}

DeviceErrorChoice DeviceErrorBox::ask(const DeviceErrorReport& report) {
  std::vector<Choice> choices;
  if (report.retryable) choices = {kTryAgain, kContinue};
  else choices = {kCancel};
  // The last choice is also the answer for Escape, for an empty key queue and when no operator is
  // present.
  DeviceErrorChoice failing = choices.back().choice;
  if (!screen_.backend().hasOperator()) return failing;

  int buttonsWidth = 0;
  for (const Choice& c : choices) buttonsWidth += int(std::char_traits<char>::length(c.label)) + 2;
  std::vector<std::string> lines = wrap(report.message, kTextWidth, kMaxLines);
  int longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, int(l.size()));
  int width = std::max({kMinWidth, longest + 4, buttonsWidth + 2});
  // Two lines of text give height 8: frame, blank, two text rows, blank, buttons at offset 5,
  // blank, frame.
  int height = int(lines.size()) + 6;
  CellRect outer{(kScreenColumns - width) / 2, (kScreenRows - height) / 2, width, height};
  int buttonRow = outer.row + int(lines.size()) + 3;

  PixelRect clip = screen_.clip();
  uint8_t attr = screen_.attribute();
  // A clip left by the interrupted drawing could otherwise cut the box off.
  screen_.resetClip();
  screen_.openWindow(outer, " Device error ", kAttrWindow);
  screen_.setAttribute(kAttrWindow);
  for (size_t i = 0; i < lines.size(); ++i) screen_.textAt(outer.column + 2, outer.row + 2 + int(i), lines[i]);

  size_t selected = 0;
  auto drawButtons = [&] {
    // buttonsWidth includes a two-column gap after the last button; the added 1 evens that out.
    int x = outer.column + (width - buttonsWidth) / 2 + 1;
    for (size_t i = 0; i < choices.size(); ++i) {
      screen_.setAttribute(i == selected ? kAttrSelected : kAttrButton);
      screen_.textAt(x, buttonRow, choices[i].label);
      x += int(std::char_traits<char>::length(choices[i].label)) + 2;
    }
  };
  DeviceErrorChoice answer = failing;
  for (;;) {
    drawButtons();
    KeyEvent k = screen_.readKey(true);
    if (k.none() || k.scan == kScanEscape) break;
    if (k.ch == kCharEnter) {
      answer = choices[selected].choice;
      break;
    }
    if (k.ch == kCharTab || k.scan == kScanRight) selected = (selected + 1) % choices.size();
    else if (k.scan == kScanLeft) selected = (selected + choices.size() - 1) % choices.size();
    // Setting bit 0x20 turns 'T' (0x54) into 't' (0x74), so either case works.
    auto hot = std::find_if(choices.begin(), choices.end(),
                            [&](const Choice& c) { return k.ch && (k.ch | 0x20) == c.hotKey; });
    if (hot != choices.end()) {
      answer = hot->choice;
      break;
    }
  }
  screen_.closeWindow();
  screen_.setAttribute(attr);
  screen_.setClip(clip);
  screen_.flush();
  return answer;
}

}  // namespace vpc
