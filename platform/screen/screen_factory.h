#pragma once
// The display layer's start: the launcher asks for a backend; our layer is always present, and a
// console that cannot start (no terminal, an unusable TERM, or the terminal being the caller's
// line) gives way to the headless screen, which is said on the diagnostics stream.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/headless_backend.h"
#include "platform/screen/ncurses_backend.h"
#include "platform/screen/screen.h"

namespace vpc {

enum class ScreenKind : uint8_t { kConsole = 1, kHeadless = 2, kTest = 3 };

struct ScreenOptions {
  ScreenKind kind = ScreenKind::kConsole;
  ConsoleOptions console;
  HeadlessOptions headless;
};

// Never null. `diagnostics` receives one line when the console falls back to headless.
std::unique_ptr<Screen> openScreen(Machine& machine, const ScreenOptions& options, std::ostream& diagnostics);

// "console", "headless" or "test" (as launcher options name them); false for anything else.
bool parseScreenKind(const std::string& name, ScreenKind& kind);

}  // namespace vpc
