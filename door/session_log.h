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

}  // namespace mv
