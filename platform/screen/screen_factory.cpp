/*
 * Builds the screen on the backend the options ask for and starts its graphics, maps option names
 * to screen kinds, and gives backends their way to report problems.
 */
#include "platform/screen/screen_factory.h"

#include <cstdio>
#include <ostream>

#include "platform/screen/test_backend.h"

namespace vpc {

void ScreenBackend::reportProblem(const std::string& text) {
  if (report_) report_(text);
  else std::fprintf(stderr, "%s\n", text.c_str());
}

std::unique_ptr<Screen> openScreen(Machine& machine, const ScreenOptions& options, std::ostream& diagnostics) {
  std::unique_ptr<ScreenBackend> backend;
  switch (options.kind) {
    case ScreenKind::kTest:
      backend = std::make_unique<TestScreenBackend>();
      break;
    case ScreenKind::kConsole: {
      std::string why;
      backend = NcursesBackend::open(options.console, why);
      if (!backend) diagnostics << "local screen: no console (" << why << "); running headless\n";
      break;
    }
    case ScreenKind::kHeadless:
      break;
  }
  // A headless request and a console that failed to open both arrive here with no backend.
  if (!backend) backend = std::make_unique<HeadlessBackend>(options.headless);
  auto screen = std::make_unique<Screen>(machine, std::move(backend));
  // This already passes a delivery point of the machine, before the caller holds the screen.
  screen->startGraphics();
  return screen;
}

// An unknown name leaves `kind` as it was.
bool parseScreenKind(const std::string& name, ScreenKind& kind) {
  if (name == "console") kind = ScreenKind::kConsole;
  else if (name == "headless") kind = ScreenKind::kHeadless;
  else if (name == "test") kind = ScreenKind::kTest;
  else return false;
  return true;
}

}  // namespace vpc
