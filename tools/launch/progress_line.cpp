/*
 * Turns a tool's running counts into text lines. Each update asks the clock whether a line is due
 * and, if so, joins the counts with the share of the input read; TotalsLine words the final counts
 * the same way, without a share.
 */
#include "tools/launch/progress_line.h"

#include <ostream>

#include "platform/dos/dos.h"

namespace mv::launch {

namespace {
constexpr uint64_t kMicrosPerLine = 1000000;
}

ProgressLine::ProgressLine(std::ostream& out, std::string program, vpc::Dos& dos,
                           std::function<uint64_t()> nowMicros)
    : out_(out), program_(std::move(program)), dos_(dos), nowMicros_(std::move(nowMicros)) {}

void ProgressLine::update(const ToolCounts& counts) {
  uint64_t now = nowMicros_();
  if (!started_) {
    // The first line comes after a second of work, not at once.
    started_ = true;
    nextAt_ = now + kMicrosPerLine;
    return;
  }
  if (now < nextAt_) return;
  // Counted from now, not from the missed time, so a long pause gives one line and no burst.
  nextAt_ = now + kMicrosPerLine;
  out_ << program_ << ": " << Describe(counts, PercentRead(dos_, counts.input)) << '\n' << std::flush;
}

std::string ProgressLine::Describe(const ToolCounts& counts, int percent) {
  std::string s = std::to_string(counts.linesRead) + " " + counts.unit + " read, " + std::to_string(counts.cardsAdded) +
                  " cards added, " + std::to_string(counts.skipped) + " skipped";
  if (percent >= 0) s += ", " + std::to_string(percent) + "% read";
  return s;
}

int ProgressLine::PercentRead(vpc::Dos& dos, uint16_t handle) {
  if (handle == kNoInput) return -1;
  uint32_t at = 0, size = 0, back = 0;
  if (dos.seek(handle, vpc::SeekMethod::kFromCurrent, 0, at) != vpc::DosError::kNone) return -1;
  if (dos.seek(handle, vpc::SeekMethod::kFromEnd, 0, size) != vpc::DosError::kNone) return -1;
  // Both seeks moved or could move the position the tool reads from; it goes back before the next
  // read.
  dos.seek(handle, vpc::SeekMethod::kFromStart, int32_t(at), back);
  // An empty file counts as wholly read, which also keeps the division below from zero.
  if (size == 0) return 100;
  // Widened because the product passes 32 bits beyond about 42 MB; 150 of 400 bytes gives 37,
  // rounded down.
  return int(uint64_t(at) * 100 / size);
}

std::string TotalsLine(const std::string& program, const ToolResult& result) {
  std::string how = result.stopped ? "stopped by ESC" : "done";
  std::string s = program + ": " + how + ": " + ProgressLine::Describe(result.totals, -1);
  if (!result.inputName.empty() && !result.stopped) s += " (the whole of " + result.inputName + ")";
  return s;
}

}  // namespace mv::launch
