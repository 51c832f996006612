/*
 * Builds the parts of one interactive run and holds the steps its searches share: a key poll, a
 * status line with a beep, and a card entry. The catalog is given the address of prompt, so prompt
 * is declared ahead of it.
 */
#include "tools/mvfind/finder.h"

#include "cards/layouts.h"

namespace mv {

Finder::Finder(vpc::Machine& machine, vpc::Screen& s)
    : runTime(machine, s),
      screen(s),
      prompt(s),
      catalog(machine, &prompt),
      menuCard(CardLayout::Build(kFunctionCard)),
      fileCard(CardLayout::Build(kFileSearchCard)),
      textCard(CardLayout::Build(kSearchCard)),
      categoryCard(CardLayout::Build(kCatFuncCard)),
      list(runTime) {}

bool Finder::EscapePressed() {
  int16_t scan = 0, ch = 0;
  screen.ReadKeyEvent(0, scan, ch);
  return IsEscape(vpc::KeyEvent{uint8_t(scan), uint8_t(ch)});
}

void Finder::ShowOpenStatus(uint8_t status) {
  list.ShowStatus(OpenStatusText(status));
  screen.Beep(kBeepHz, kBeepDuration);
}

bool Finder::TakeEntry(CardLayout& entry, const char* title, const char* button) {
  vpc::CardWindows& windows = runTime.cards();
  ClearCard(entry);
  std::string pressed;
  FillCard(windows, entry, title, pressed);
  // Closed however the entry ended, so a caller that gets false has no window left to close.
  CloseCard(windows);
  return pressed == button;
}

}  // namespace mv
