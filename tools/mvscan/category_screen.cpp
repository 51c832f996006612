/*
 * Hands out the lowest unused category code, compares codes and directories in capitals, and lays
 * out the category screen in fixed columns. Known() fills both tables that CodeOf() and Next()
 * read.
 */
#include "tools/mvscan/category_screen.h"

#include <algorithm>

namespace mv::scan {

namespace {
constexpr int kLastCode = 999;
constexpr size_t kScreenLineWidth = 79;
constexpr size_t kDirectoryColumnWidth = 24;
}  // namespace

std::string CategoryCodes::Upper(std::string_view code) {
  std::string s(code);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

void CategoryCodes::Known(const std::string& code, const std::string& directory) {
  used_.insert(Upper(code));
  // emplace leaves an existing entry alone, so a directory met with a second code keeps its first,
  // while both codes count as used.
  known_.emplace(Upper(directory), code);
}

std::string CategoryCodes::Next() const {
  for (int n = 1; n <= kLastCode; ++n) {
    // Pads to two digits: 7 gives "07", 12 gives "12".
    std::string code = (n < 10 ? "0" : "") + std::to_string(n);
    if (!used_.count(code)) return code;
  }
  return {};
}

std::string CategoryCodes::CodeOf(const std::string& directory) const {
  auto it = known_.find(Upper(directory));
  return it == known_.end() ? std::string() : it->second;
}

std::string CategoryScreenText(const std::vector<ScannedCategory>& categories) {
  std::string text = "\r\n  Categories\r\n";
  for (const ScannedCategory& c : categories) {
    std::string line = "   " + c.code;
    line.resize(std::max(line.size(), size_t(8)), ' ');
    line += c.directory.empty() ? "\\" : c.directory;
    if (!c.description.empty()) {
      // The description starts at column 32, or one blank after a directory that reaches it.
      line.resize(std::max(line.size() + 1, size_t(8) + kDirectoryColumnWidth), ' ');
      line += c.description;
    }
    if (line.size() > kScreenLineWidth) line.resize(kScreenLineWidth);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\r\n";
  }
  return text;
}

}  // namespace mv::scan
