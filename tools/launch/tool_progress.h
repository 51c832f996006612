#pragma once
// What a catalog tool tells its launcher as it works through its input list: how far it is, and
// how the run ended. The launcher shows it where the local screen cannot (no console).
#include <cstdint>
#include <string>
#include <vector>

namespace mv::launch {

// A DOS handle that names no open file.
constexpr uint16_t kNoInput = 0xFFFF;

struct ToolCounts {
  uint32_t linesRead = 0;   // lines of the input list read so far
  uint32_t cardsAdded = 0;  // cards the catalog took
  uint32_t skipped = 0;     // lines refused as duplicates (copied to skipped.txt)
  uint16_t input = kNoInput;  // the input list's DOS handle while it is open, for the share read
  const char* unit = "lines";  // what linesRead counts, as the progress lines name it
};

// Told after every line; cheap enough to be called that often.
class ToolProgress {
 public:
  virtual ~ToolProgress() = default;
  virtual void update(const ToolCounts& counts) = 0;
};

// How a run ended, for the launcher's last word and exit status.
struct ToolResult {
  // Non-empty: the run could not do its work (the catalog or an input would not open, or the
  // catalog could not be closed whole); the line said on standard error, and the exit status is 1.
  std::string failure;
  // Said on standard error once the screen is gone (a file that could not be written, ...).
  std::string warning;
  bool stopped = false;    // ended by Escape (or SIGINT, SIGTERM) before the end of the input
  bool hasTotals = false;  // the counts below are the run's totals
  ToolCounts totals;
  std::string inputName;   // the input list, as the totals line names it
  // More of the run's last word, one line each, said after the totals (a tool's own figures).
  std::vector<std::string> report;
};

}  // namespace mv::launch
