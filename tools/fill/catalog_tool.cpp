/*
 * Wraps a tool's main routine for the launcher. Parsing the options sets the fast flag; the
 * launcher then calls back with a virtual PC, and a CatalogTool built on it is handed to the
 * routine.
 */
#include "tools/fill/catalog_tool.h"

#include <memory>

#include "cards/layouts.h"
#include "platform/screen/scan_codes.h"

namespace mv {

CatalogTool::CatalogTool(vpc::Machine& machine, vpc::Screen& screen, launch::ToolProgress* progress)
    : machine(machine),
      runTime(machine, screen),
      screen(screen),
      store(machine),
      engine(store),
      master(CardLayout::Build(kMasterCard)),
      progress(progress) {}

bool CatalogTool::EscapePressed() {
  int16_t scan = 0, ch = 0;
  screen.ReadKeyEvent(0, scan, ch);
  return scan == vpc::kScanEscape;
}

int LaunchCatalogTool(int argc, char** argv, launch::ToolSetup setup,
                      std::function<launch::ToolResult(CatalogTool& tool)> main) {
  // Held by shared pointer because the option handler writes the flag and the run callback reads
  // it later, each from its own copied closure.
  auto fast = std::make_shared<bool>(false);
  setup.extra = [fast, own = setup.extra](const std::string& name, const std::string& value, std::string& error) {
    if (own && own(name, value, error)) return true;
    if (name != "fast") return false;
    if (!value.empty()) error = "--fast takes no value";
    *fast = true;
    return true;
  };
  setup.run = [main, fast, name = setup.name](vpc::VirtualPc& pc, launch::ToolProgress* progress) {
    // Lives on the stack of this call, so nothing may keep a reference to it after main returns.
    CatalogTool tool(pc.machine(), pc.screen(), progress);
    tool.engine.SetProgramName(name);
    tool.fastBuild = *fast;
    tool.dos = &pc.dos();
    tool.engine.SetCommitAtClose(*fast);
    return main(tool);
  };
  return launch::LaunchTool(argc, argv, setup);
}

}  // namespace mv
