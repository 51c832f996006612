#include "tools/launch/tool_launcher.h"

#include <iostream>
#include <memory>
#include <string>

#include "platform/config/vpc_config.h"
#include "platform/dos/crlf_presentation.h"
#include "tools/launch/progress_line.h"
#include "tools/launch/stop_signals.h"

namespace mv::launch {

int FinishRun(const char* program, const ToolResult& result, std::ostream& err,
              const std::vector<std::string>& notes) {
  for (const std::string& note : notes) err << program << ": " << note << '\n';
  if (!result.failure.empty()) {
    err << program << ": " << result.failure << '\n';
    // A run that failed at its close still did its adds: the operator hears how many.
    if (result.hasTotals) err << TotalsLine(program, result) << '\n';
    for (const std::string& line : result.report) err << program << ": " << line << '\n';
    return 1;
  }
  if (!result.warning.empty()) err << program << ": " << result.warning << '\n';
  if (result.hasTotals) err << TotalsLine(program, result) << '\n';
  for (const std::string& line : result.report) err << program << ": " << line << '\n';
  return 0;
}

int LaunchTool(int argc, char** argv, const ToolSetup& setup) {
  vpc::VpcConfig config = vpc::configureOrExit(argc, argv, setup.name, setup.extra, setup.usage);
  EscapeOnStopSignals();
  ToolResult result;
  std::vector<std::string> notes;
  {
    auto pc = std::make_unique<vpc::VirtualPc>(config, std::cerr);
    if (!pc->ok()) {
      std::cerr << setup.name << ": " << pc->error() << '\n';
      return 2;
    }
    vpc::presentWithCrLf(pc->dos(), "C:", setup.textInputs, notes);
    std::unique_ptr<ProgressLine> line;
    if (std::string(pc->screen().backend().name()) != "console") {
      // Nothing else writes to the terminal: the notes can be said at once.
      for (const std::string& note : notes) std::cerr << setup.name << ": " << note << '\n';
      notes.clear();
      vpc::Machine& machine = pc->machine();
      line = std::make_unique<ProgressLine>(std::cerr, setup.name, pc->dos(),
                                            [&machine] { return machine.clock().nowMicros(); });
    }
    result = setup.run(*pc, line.get());
  }
  // The console is given back before the last word, so it stays on the operator's terminal.
  return FinishRun(setup.name, result, std::cerr, notes);
}

}  // namespace mv::launch
