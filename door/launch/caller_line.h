#pragma once
// How the launcher finds the caller's line before the door runs: a door32.sys drop file names a
// descriptor, door.sys line 1 names the COM port the door talks on and line 20 whether the
// caller's terminal takes ANSI graphics.
#include <string>

#include "platform/config/vpc_config.h"

namespace mv {

// door32.sys: line 1 the comm type (0 local, 1 serial, 2 telnet), line 2 the descriptor. False
// with `error` set when the file cannot be read or names no usable line.
bool lineFromDoor32(const std::string& path, std::string& line, bool& telnet, std::string& error);

// COM port index of door.sys line 1, read through the same case-blind DOS lookup as the door
// uses, on the door's drive C: "COM2:" is the second port; "COM1:", "COM0:" (local) and anything
// else the first, as the door itself treats them. `hostPath` is set to the file found.
int dropFilePortIndex(const vpc::VpcConfig& config, std::string& hostPath);

// door.sys line 20, the caller's graphics mode, is "GR" (ANSI graphics; "NG" is none).
bool dropFileSaysGraphics(const vpc::VpcConfig& config);

}  // namespace mv
