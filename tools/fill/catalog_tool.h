#pragma once
// One run of a catalog-filling tool (the catalog builder, the file-list converter): the machine it
// runs on, the run time and screen driver, the card store and index engine over the catalog, the
// "master" card, and the launcher's progress hook. The tools' flows take it.
#include <cstdint>
#include <functional>

#include "cards/card_layout.h"
#include "cards/card_store.h"
#include "line/screen/screen_adapter.h"
#include "index/index_engine.h"
#include "platform/runtime/run_time.h"
#include "tools/launch/tool_launcher.h"
#include "tools/launch/tool_progress.h"

namespace vpc {
class Dos;
class Machine;
class Screen;
}  // namespace vpc

namespace mv {

class CatalogTool {
 public:
  // `progress` null: nobody but the local screen follows the run.
  CatalogTool(vpc::Machine& machine, vpc::Screen& screen, launch::ToolProgress* progress = nullptr);
  CatalogTool(const CatalogTool&) = delete;
  CatalogTool& operator=(const CatalogTool&) = delete;

  vpc::Machine& machine;
  vpc::RunTime runTime;
  ScreenAdapter screen;
  CardStore store;
  IndexEngine engine;
  CardLayout master;
  launch::ToolProgress* progress;
  // --fast: the catalog is committed once, at the close (see CatalogFill).
  bool fastBuild = false;
  // The machine's DOS, for readers of its drives that work beside the machine (mvscan reads the
  // disc ahead on host threads); null: the tool reads through DOS calls only.
  vpc::Dos* dos = nullptr;

  // Looks at the keyboard without waiting: whether the key there (if any) was Escape.
  bool EscapePressed();
};

// A tool's host launcher around its main routine (`setup.run` and the --fast option are set here;
// options of the tool's own in `setup.extra` are asked first).
int LaunchCatalogTool(int argc, char** argv, launch::ToolSetup setup,
                      std::function<launch::ToolResult(CatalogTool& tool)> main);

}  // namespace mv
