#pragma once
// What a caller's terminal type (as a telnet client names it) says about the terminal: whether it
// takes ANSI escape sequences, and whether it shows UTF-8. Names are compared case-blind, as
// clients send them in either case ("xterm-256color", "XTERM", "VT100", "ansi-bbs").
#include <string_view>

namespace vpc {

// ansi, vt100 and the later VT terminals, xterm*, screen*, tmux*, linux, syncterm, and the other
// terminal emulators of today that follow the VT and xterm sequences.
bool terminalTypeIsAnsi(std::string_view type);

// The name says UTF-8 ("xterm-utf8", "UTF-8", "ansi-utf-8").
bool terminalTypeNamesUtf8(std::string_view type);

}  // namespace vpc
