#pragma once
// What the launcher knows of the caller's terminal before the door starts: the sysop's options
// (--ansi, --no-ansi, --charset=cp437|utf-8) and the board's door.sys line 20. What is left open
// the telnet client's terminal type settles.
#include <optional>
#include <string>

#include "platform/host/terminal_line.h"

namespace mv {

struct TerminalSettings {
  std::optional<bool> ansi;                                  // --ansi / --no-ansi
  std::optional<vpc::TerminalOptions::Charset> charset;      // --charset
};

// The door's --help lines for these options.
extern const char* const kTerminalUsage;

// Takes one of the options (name without "--"); false for any other. `error` refuses a bad value.
bool takeTerminalOption(const std::string& name, const std::string& value, std::string& error,
                        TerminalSettings& settings);

// The sysop's options first; then door.sys line 20 "GR" for the clear; the rest by the terminal
// type a telnet client names (none named: the form feed alone, code page 437).
vpc::TerminalOptions terminalOptionsFor(const TerminalSettings& settings, bool dropFileSaysGraphics);

}  // namespace mv
