/*
 * Splits each line into a capitalised name and the untrimmed rest, then drops repeated names.
 */
#include "tools/mvscan/descript_ion.h"

#include <string>

namespace mv::scan {

std::vector<DescriptionEntry> ReadDescriptIon(std::string_view bytes) {
  std::vector<DescriptionEntry> entries;
  ForEachTextLine(bytes, [&](std::string_view line) {
    std::string_view name, rest;
    if (!line.empty() && line.front() == '"') {
      size_t close = line.find('"', 1);
      // A quoted name that is never closed drops its line.
      if (close == std::string_view::npos) return;
      name = line.substr(1, close - 1);
      rest = line.substr(close + 1);
    } else {
      size_t end = 0;
      while (end < line.size() && !IsBlank(line[end])) ++end;
      name = line.substr(0, end);
      rest = line.substr(end);
    }
    if (name.empty()) return;
    entries.push_back(DescriptionEntry{UpperName(name), std::string(rest)});
  });
  // Names were capitalised above, so "a.zip" and "A.ZIP" count as one name.
  KeepFirstOfEachName(entries);
  return entries;
}

}  // namespace mv::scan
