#pragma once
// Progress without a console: one line a second on a stream (standard error), and a final line
// with the totals. The share of the input read comes from the input's DOS handle.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "tools/launch/tool_progress.h"

namespace vpc {
class Dos;
}

namespace mv::launch {

class ProgressLine : public ToolProgress {
 public:
  // `nowMicros` is the clock the seconds are counted on.
  ProgressLine(std::ostream& out, std::string program, vpc::Dos& dos, std::function<uint64_t()> nowMicros);

  void update(const ToolCounts& counts) override;

  // "12000 lines read, 11890 cards added, 110 skipped" with ", 37% read" when `percent` >= 0.
  static std::string Describe(const ToolCounts& counts, int percent);
  // The share of the file behind the handle that lies before its position, 0-100; -1 when the
  // handle names no open file. The position is left where it was.
  static int PercentRead(vpc::Dos& dos, uint16_t handle);

 private:
  std::ostream& out_;
  std::string program_;
  vpc::Dos& dos_;
  std::function<uint64_t()> nowMicros_;
  uint64_t nextAt_ = 0;
  bool started_ = false;
};

// The last line of a run: "mvconv: done: ..." or "mvconv: stopped by ESC: ...".
std::string TotalsLine(const std::string& program, const ToolResult& result);

}  // namespace mv::launch
