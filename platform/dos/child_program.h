#pragma once
// Running a host program for DOS exec: an argument vector, never a shell, in a given directory,
// waited for. Its exit status becomes the DOS return code (a signal gives 128 + the signal).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"

namespace vpc {

// kFileNotFound when the program cannot be started (missing, not executable, the directory is
// gone); then no return code is produced.
DosError runHostProgram(const std::vector<std::string>& argv, const std::string& directory, uint8_t& exitCode);

// The words of a DOS command tail (blank-separated; tabs count as blanks).
std::vector<std::string> splitCommandTail(const std::string& tail);

}  // namespace vpc
