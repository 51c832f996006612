#pragma once
// The door's log, marvoth.log in the current directory: lines appended, never rewritten.
#include <string>
#include <string_view>

#include "door/door.h"

namespace mv {

inline constexpr std::string_view kLogSeparator = "-------------------------------------------------";
constexpr size_t kLogLineChars = 79;

// Appends one line (cut to 79 characters); a line that cannot be written is lost.
void AppendLogLine(Door& door, std::string_view text);

// "name Entered Marvoth at <time entered> <today> Sec=<security>".
std::string EntryLogLine(const Door& door);

// How a transfer ended: "name Transfer GOOD", or "name Transfer failed" with ", return code N"
// (the driver's return code as DOS gives it) when the driver ran.
std::string TransferLogLine(const Door& door, bool good, bool driverRan);

}  // namespace mv
