/*
 * Runs a fill in two layers. RunFillFrame opens skipped.txt and the catalog, calls the work and
 * closes up; RunFill gives it work that opens the input list and loops through it in FillLines.
 * One CatalogFill carries the counts through both, and the caller's steps are called along the
 * way.
 */
#include "tools/fill/fill_run.h"

namespace mv {

namespace {

// Every line of the open list; true when ESC ended it before the end of the list.
bool FillLines(CatalogTool& tool, CatalogFill& fill, InputList& input, FillSteps& steps) {
  ListLine line;
  launch::ToolCounts& counts = fill.Counts();
  counts.input = input.Handle();
  bool escape = false, last = false;
  while (!escape && !last) {
    steps.BeforeLine();
    // Escape only ends the loop after this pass, so the line read below is still taken whole.
    escape = tool.EscapePressed();
    if (input.Next(line.Buffer(), last)) {
      // A long list line comes in pieces: each is split and taken, but 100 characters read as 79
      // and 21 count as one line.
      if (!input.ContinuesLine()) ++counts.linesRead;
      line.Split();
      steps.TakeLine(line, fill);
    }
    line.Clear();
    ClearCard(tool.master);
    steps.AfterLine(fill.Handed());
    fill.Report();
  }
  // The caller closes the list next, so the counts must not keep its handle.
  counts.input = launch::kNoInput;
  // Escape seen on the pass that used up the list is no stop.
  return escape && !last;
}

}  // namespace

launch::ToolResult RunFillFrame(CatalogTool& tool, uint16_t skippedMode, FillFrameSteps& steps, const FillWork& work) {
  launch::ToolResult result;
  CatalogFill fill(tool);
  uint8_t created = 0, opened = 0;
  fill.StartSkipped(skippedMode, created, opened);
  steps.SkippedStarted(created, opened);
  if (!fill.SkippedOpen())
    result.warning = std::string(kSkippedName) + " could not be made: lines refused as duplicates are not kept";
  IndexStatus open = fill.OpenCatalog();
  if (fill.Rebuilt()) {
    const std::string said = std::string(kCatalogName) + " was left half built by a fast build: it is built anew";
    result.warning = result.warning.empty() ? said : result.warning + "; " + said;
  }
  steps.CatalogOpened(open);
  if (open != IndexStatus::kDone)
    result.failure = CatalogFailure(open, tool.engine.OpenProblem());
  else
    work(fill, result);
  // Closed here and not left to the destructor, which would drop the status.
  IndexStatus closed = fill.CloseAll();
  if (closed != IndexStatus::kDone && result.failure.empty()) result.failure = CloseFailure(closed);
  result.totals = fill.Counts();
  return result;
}

launch::ToolResult RunFill(CatalogTool& tool, const char* inputName, uint16_t skippedMode, FillSteps& steps) {
  launch::ToolResult result = RunFillFrame(tool, skippedMode, steps, [&](CatalogFill& fill, launch::ToolResult& r) {
    InputList input(tool.machine, inputName);
    uint8_t status = input.Open();
    if (status != kOpenDone) {
      r.failure = InputFailure(inputName, status);
    } else {
      r.stopped = FillLines(tool, fill, input, steps);
      r.hasTotals = true;
    }
    input.Close();
  });
  result.inputName = inputName;
  return result;
}

}  // namespace mv
