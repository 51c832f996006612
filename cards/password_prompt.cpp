/*
 * Shows the two password boxes and turns keys into an answer. Each box lives in a BoxScope, so
 * every way out of the key loops closes the window and restores the screen state. The loops redraw
 * before each key and wait in readKey, and a read that yields no key ends them as a cancel.
 */
#include "cards/password_prompt.h"

#include "platform/screen/scan_codes.h"

namespace mv {
namespace {

// Codes outside this range that are not handled as control keys are ignored without a beep.
constexpr uint8_t kFirstAccepted = 0x20;
constexpr uint8_t kLastAccepted = 0xB0;
constexpr int kBeepHz = 800;
constexpr int kBeepTicks = 2;

// Keeps the caller's clip and attribute around a box of ours.
class BoxScope {
 public:
  // Clip and attribute are saved in the initializers, before the body changes them.
  BoxScope(vpc::Screen& screen, const vpc::CellRect& outer, const char* title)
      : screen_(screen), clip_(screen.clip()), attr_(screen.attribute()) {
    screen_.resetClip();
    screen_.openWindow(outer, title, vpc::kAttrWindow);
    screen_.setAttribute(vpc::kAttrWindow);
  }
  ~BoxScope() {
    // The window is closed while the clip is still the full one, and the caller's clip comes back
    // afterwards.
    screen_.closeWindow();
    screen_.setAttribute(attr_);
    screen_.setClip(clip_);
    screen_.flush();
  }
  BoxScope(const BoxScope&) = delete;
  BoxScope& operator=(const BoxScope&) = delete;

 private:
  vpc::Screen& screen_;
  vpc::PixelRect clip_;
  uint8_t attr_;
};

vpc::CellRect Centered(int width, int height) {
  return vpc::CellRect{(vpc::kScreenColumns - width) / 2, (vpc::kScreenRows - height) / 2, width, height};
}

}  // namespace

std::optional<std::string> ScreenPasswordPrompt::Ask() {
  const vpc::CellRect outer = Centered(36, 8);
  BoxScope box(screen_, outer, " Password ");
  const int left = outer.column + 3;
  screen_.textAt(left, outer.row + 1, "Please enter your Password.");
  screen_.textAt(left, outer.row + 2, "If you do not have a password,");
  screen_.textAt(left, outer.row + 3, "just press the Enter key.");
  const int fieldRow = outer.row + 5;

  std::string entry;
  for (;;) {
    screen_.setAttribute(vpc::kAttrField);
    // Drawn at full width each time, so that the blanks erase the star of a deleted character. The
    // entry never exceeds kMaxLength, which keeps the subtraction from wrapping.
    screen_.textAt(left, fieldRow, std::string(entry.size(), '*') + std::string(kMaxLength - entry.size(), ' '));
    screen_.setAttribute(vpc::kAttrWindow);
    vpc::KeyEvent k = screen_.readKey(true);
    if (k.none() || k.scan == vpc::kScanEscape || k.ch == vpc::kCharEscape) return std::nullopt;
    // Enter on an empty field returns an empty string, which is an answer and not a cancel.
    if (k.ch == vpc::kCharEnter) return entry;
    if (k.ch == vpc::kCharBackspace || k.scan == vpc::kScanBackspace) {
      if (!entry.empty()) entry.pop_back();
    } else if (k.ch >= kFirstAccepted && k.ch <= kLastAccepted) {
      if (entry.size() < kMaxLength) entry += char(k.ch);
      else screen_.beep(kBeepHz, kBeepTicks);
    }
  }
}

bool ScreenPasswordPrompt::TryAgain() {
  const vpc::CellRect outer = Centered(48, 7);
  BoxScope box(screen_, outer, " Password ");
  screen_.textAt(outer.column + 2, outer.row + 1, "The Password you have entered is not valid!");
  screen_.textAt(outer.column + 2, outer.row + 2, "Remember that passwords are case-sensitive.");
  const char* labels[] = {" Try Again ", " Cancel "};
  size_t selected = 0;
  for (;;) {
    int x = outer.column + 12;
    for (size_t i = 0; i < 2; ++i) {
      screen_.setAttribute(i == selected ? vpc::kAttrSelected : vpc::kAttrButton);
      screen_.textAt(x, outer.row + 4, labels[i]);
      // The first label is 11 characters long, so the second starts 13 columns after it.
      x += int(std::char_traits<char>::length(labels[i])) + 2;
    }
    screen_.setAttribute(vpc::kAttrWindow);
    vpc::KeyEvent k = screen_.readKey(true);
    if (k.none() || k.scan == vpc::kScanEscape) return false;
    if (k.ch == vpc::kCharEnter) return selected == 0;
    // Setting bit 0x20 folds upper case to lower, so T and t both match.
    if ((k.ch | 0x20) == 't') return true;
    if ((k.ch | 0x20) == 'c') return false;
    // With two buttons, either arrow and Tab simply change to the other one.
    if (k.ch == vpc::kCharTab || k.scan == vpc::kScanRight || k.scan == vpc::kScanLeft) selected ^= 1;
  }
}

}  // namespace mv
