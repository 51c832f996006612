/*
 * Options are first collected into TerminalSettings, where an empty optional means the sysop said
 * nothing, and are later merged with the drop file's answer into one TerminalOptions. The two
 * choices are settled separately, so giving a charset leaves the clear open. Options must all be
 * taken before the merge.
 */
#include "door/launch/caller_terminal.h"

namespace mv {

using Clear = vpc::TerminalOptions::Clear;
using Charset = vpc::TerminalOptions::Charset;

const char* const kTerminalUsage =
    "  --ansi | --no-ansi          follow every form feed with the ANSI clear (ESC[2J ESC[H), or never\n"
    "                              (by door.sys line 20 GR, else a telnet caller's terminal type)\n"
    "  --charset=cp437|utf-8       the caller's terminal shows code page 437 bytes as they are, or\n"
    "                              UTF-8 (cp437, unless a telnet caller's terminal type names UTF-8)\n";

bool takeTerminalOption(const std::string& name, const std::string& value, std::string& error,
                        TerminalSettings& settings) {
  if (name == "ansi" || name == "no-ansi") {
    if (!value.empty()) error = "takes no value";
    settings.ansi = name == "ansi";
    // True means the name was recognised, even when `error` was set; the value is refused through
    // `error` alone.
    return true;
  }
  if (name == "charset") {
    if (value == "cp437")
      settings.charset = Charset::kCp437;
    else if (value == "utf-8" || value == "utf8")
      settings.charset = Charset::kUtf8;
    else
      error = "expected cp437 or utf-8";
    return true;
  }
  return false;
}

vpc::TerminalOptions terminalOptionsFor(const TerminalSettings& settings, bool dropFileSaysGraphics) {
  vpc::TerminalOptions o;
  // This tests whether the option was given, not its value: --no-ansi holds false and still
  // overrides a "GR" drop file. Without an option, a false drop file answer does not forbid the
  // clear but leaves it to the terminal type.
  if (settings.ansi)
    o.clear = *settings.ansi ? Clear::kAnsi : Clear::kFormFeed;
  else
    o.clear = dropFileSaysGraphics ? Clear::kAnsi : Clear::kByTerminalType;
  o.charset = settings.charset.value_or(Charset::kByTerminalType);
  return o;
}

}  // namespace mv
