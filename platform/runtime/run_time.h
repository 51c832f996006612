#pragma once
// The application kit's run time on the virtual PC, screen side: regions of the design grid,
// keyboard events, waits, card windows, the device-error box and program end, over one screen.
#include <cstdint>

#include "platform/runtime/card_window.h"
#include "platform/runtime/device_error_box.h"
#include "platform/runtime/local_display.h"
#include "platform/runtime/program_end.h"
#include "platform/screen/screen.h"

namespace vpc {

class RunTime {
 public:
  RunTime(Machine& machine, Screen& screen)
      : screen_(screen), display_(screen), cards_(screen), errors_(screen), end_(machine, &screen) {}

  Screen& screen() { return screen_; }
  LocalDisplay& display() { return display_; }
  CardWindows& cards() { return cards_; }
  DeviceErrorBox& deviceErrors() { return errors_; }
  ProgramEnd& end() { return end_; }

  // The next local key event; scan 0 when none (without waiting).
  KeyEvent nextKey(bool wait) { return screen_.readKey(wait); }
  void waitMillis(uint32_t ms) { screen_.pause(ms); }

 private:
  Screen& screen_;
  LocalDisplay display_;
  CardWindows cards_;
  DeviceErrorBox errors_;
  ProgramEnd end_;
};

}  // namespace vpc
