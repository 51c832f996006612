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
constexpr Choice kTryAgain{DeviceErrorChoice::kTryAgain, " Try Again ", 't'};
constexpr Choice kContinue{DeviceErrorChoice::kContinue, " Continue ", 'c'};
constexpr Choice kCancel{DeviceErrorChoice::kCancel, " Cancel ", 'c'};
constexpr int kMinWidth = 30;
constexpr int kHeight = 7;
}  // namespace

DeviceErrorChoice DeviceErrorBox::ask(const DeviceErrorReport& report) {
  std::vector<Choice> choices;
  if (report.retryable) choices = {kTryAgain, kContinue};
  else choices = {kCancel};
  DeviceErrorChoice failing = choices.back().choice;
  if (!screen_.backend().hasOperator()) return failing;

  int buttonsWidth = 0;
  for (const Choice& c : choices) buttonsWidth += int(std::char_traits<char>::length(c.label)) + 2;
  std::string message = report.message.substr(0, kScreenColumns - 6);
  int width = std::max({kMinWidth, int(message.size()) + 4, buttonsWidth + 2});
  CellRect outer{(kScreenColumns - width) / 2, (kScreenRows - kHeight) / 2, width, kHeight};

  PixelRect clip = screen_.clip();
  uint8_t attr = screen_.attribute();
  screen_.resetClip();
  screen_.openWindow(outer, " Device error ", kAttrWindow);
  screen_.setAttribute(kAttrWindow);
  screen_.textAt(outer.column + 2, outer.row + 2, message);

  size_t selected = 0;
  auto drawButtons = [&] {
    int x = outer.column + (width - buttonsWidth) / 2 + 1;
    for (size_t i = 0; i < choices.size(); ++i) {
      screen_.setAttribute(i == selected ? kAttrSelected : kAttrButton);
      screen_.textAt(x, outer.row + 4, choices[i].label);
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
