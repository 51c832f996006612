#pragma once
// The run both catalog-filling tools make: skipped.txt made anew, the catalog opened, then every
// line of the input list read, split and handed to the tool, until the end of the list or until
// ESC has been seen (the line being read is finished first); then everything closed. What a tool
// shows and what it makes of a line are its own steps.
#include <cstdint>
#include <functional>
#include <string>

#include "tools/fill/catalog_fill.h"
#include "tools/fill/catalog_tool.h"
#include "tools/fill/list_line.h"
#include "tools/launch/tool_progress.h"

namespace mv {

// What a tool shows of the run's frame.
class FillFrameSteps {
 public:
  virtual ~FillFrameSteps() = default;
  // The statuses of CreateFile and OpenFile on skipped.txt.
  virtual void SkippedStarted(uint8_t /*created*/, uint8_t /*opened*/) {}
  virtual void CatalogOpened(IndexStatus status) = 0;
};

class FillSteps : public FillFrameSteps {
 public:
  // At the start of every line, before the keyboard is looked at.
  virtual void BeforeLine() {}
  // A line read and split into words; the "master" record buffer is clear.
  virtual void TakeLine(const ListLine& line, CatalogFill& fill) = 0;
  // The line and the record buffer have been cleared; `handed` is the counter.
  virtual void AfterLine(uint32_t handed) = 0;
};

// The frame of every fill: skipped.txt made anew, the catalog opened and, when it opened, `work`
// done on it (it sets the result's failure, stopped, totals and input name as its input gives
// them), then everything closed and the counts taken as the totals.
// `skippedMode` is how skipped.txt is opened after it is made (OpenFile mode).
using FillWork = std::function<void(CatalogFill& fill, launch::ToolResult& result)>;
launch::ToolResult RunFillFrame(CatalogTool& tool, uint16_t skippedMode, FillFrameSteps& steps, const FillWork& work);

// The frame around an input list read line by line.
launch::ToolResult RunFill(CatalogTool& tool, const char* inputName, uint16_t skippedMode, FillSteps& steps);

}  // namespace mv
