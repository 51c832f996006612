#pragma once
// The host launcher of a catalog tool: the virtual PC from the launcher's options (drives, screen,
// memory), SIGINT and SIGTERM as Escape, input lists written with LF-only line ends presented as
// CR LF text, progress on standard error when there is no console, and the run's last word there
// with the exit status: 0 when the run ended as the program ends it, 1 with one line saying why
// when it could not do its work, 2 for a bad option.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/config/virtual_pc.h"
#include "tools/launch/tool_progress.h"

namespace mv::launch {

struct ToolSetup {
  const char* name = "";   // the program, as its messages begin
  const char* usage = "";  // what it does, before the common options in --help
  // The text files it reads from its current directory: each one written with LF-only line ends
  // reads as its CR LF form, and the operator is told so once.
  std::vector<std::string> textInputs;
  // Runs the DOS program on the virtual PC. `progress` is null when the local screen is a console,
  // which shows the progress itself.
  std::function<ToolResult(vpc::VirtualPc& pc, ToolProgress* progress)> run;
  // The tool's own options, beside the launcher's.
  vpc::ExtraOption extra;
};

int LaunchTool(int argc, char** argv, const ToolSetup& setup);

// What a launcher says once the screen is gone (the notes it kept, then the run's last word), and
// the exit status that goes with it.
int FinishRun(const char* program, const ToolResult& result, std::ostream& err,
              const std::vector<std::string>& notes = {});

}  // namespace mv::launch
