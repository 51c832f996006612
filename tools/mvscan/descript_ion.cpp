#include "tools/mvscan/descript_ion.h"

#include <set>
#include <string>

namespace mv::scan {

std::vector<DescriptionEntry> ReadDescriptIon(std::string_view bytes) {
  std::vector<DescriptionEntry> entries;
  std::set<std::string> listed;
  ForEachTextLine(bytes, [&](std::string_view line) {
    std::string_view name, rest;
    if (!line.empty() && line.front() == '"') {
      size_t close = line.find('"', 1);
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
    std::string upper = UpperName(name);
    if (!listed.insert(upper).second) return;
    entries.push_back(DescriptionEntry{std::move(upper), std::string(rest)});
  });
  return entries;
}

}  // namespace mv::scan
