#include "platform/host/terminal_types.h"

#include <array>
#include <cctype>
#include <string>

namespace vpc {

namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The family a name belongs to: its letters and digits up to the first '-', '.' or '+'
// ("xterm-256color" is an xterm, "screen.xterm-256color" a screen).
std::string family(std::string_view type) {
  std::string name = lowered(type);
  return name.substr(0, name.find_first_of("-.+"));
}

constexpr std::array<std::string_view, 22> kAnsiFamilies = {
    "ansi",    "xterm", "screen", "tmux",   "linux",   "syncterm", "rxvt",    "putty",
    "konsole", "gnome", "eterm",  "cygwin", "st",      "alacritty", "kitty",  "foot",
    "wezterm", "iterm", "iterm2", "mintty", "pcansi", "scoansi"};

// vt100, vt102, vt220, vt320, vt420, vt510, vt525: a DEC terminal from the VT100 on (the VT52
// before it had no ANSI sequences).
bool laterVt(const std::string& f) {
  if (f.size() < 5 || f.compare(0, 2, "vt") != 0) return false;
  for (size_t i = 2; i < f.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(f[i]))) return false;
  return std::stoi(f.substr(2, 3)) >= 100;
}

}  // namespace

bool terminalTypeIsAnsi(std::string_view type) {
  std::string f = family(type);
  if (f.empty()) return false;
  for (std::string_view known : kAnsiFamilies)
    if (f == known) return true;
  return laterVt(f);
}

bool terminalTypeNamesUtf8(std::string_view type) {
  std::string name = lowered(type);
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace vpc
