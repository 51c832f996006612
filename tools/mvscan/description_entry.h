#pragma once
// What a description file says about one name of its directory: the name in capitals, as the
// disc's DOS names are, and the description as written, its lines separated by LF.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Keeps the first entry of each name, in their order: a name listed twice keeps its first entry.
inline void KeepFirstOfEachName(std::vector<DescriptionEntry>& entries) {
  std::vector<uint32_t> order(entries.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return entries[a].name < entries[b].name; });
  std::vector<bool> later(entries.size());
  bool any = false;
  for (size_t i = 1; i < order.size(); ++i)
    if (entries[order[i]].name == entries[order[i - 1]].name) later[order[i]] = any = true;
  if (!any) return;
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!later[i]) {
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++kept;
    }
  entries.resize(kept);
}

}  // namespace mv::scan
