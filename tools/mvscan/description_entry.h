#pragma once
// What a description file says about one name of its directory: the name in capitals, as the
// disc's DOS names are, and the description as written, its lines separated by LF.
#include <string>
#include <string_view>

namespace mv::scan {

struct DescriptionEntry {
  std::string name;
  std::string text;
  friend bool operator==(const DescriptionEntry&, const DescriptionEntry&) = default;
};

// The lines of a text file: split at LF with a CR before it taken away; a Ctrl-Z ends the text,
// as DOS editors mark its end.
template <typename Each>
void ForEachTextLine(std::string_view bytes, Each each) {
  if (size_t eof = bytes.find('\x1A'); eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline std::string UpperName(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace mv::scan
