#include "platform/dsz_bridge/dsz_files.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/dos/dos.h"
#include "platform/dsz_bridge/session_copies.h"

namespace vpc {

namespace {
// A list longer than this is not a batch a door could have written.
constexpr size_t kMaxListLines = 1000;
// Nor a line longer than this: far beyond any DOS path.
constexpr size_t kMaxListLineChars = 512;

// The next line of a list, read no further than kMaxListLineChars; false at the end of the list.
bool readListLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    if (c == '\n') return true;
    if (line.size() == kMaxListLineChars) {
      tooLong = true;
      return true;
    }
    line += char(c);
  }
  return !line.empty();
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  // For " A.ZIP\r" a is 1 and the last kept index is 5, so 5 characters remain.
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The host file of one DOS path, which must exist and be a regular file.
std::string hostFile(const Dos& dos, const std::string& dosPath, std::string& host, SessionCopies* copies) {
  if (dosPath.empty()) return "an empty path names no file";
  if (copies && dos.withoutHostFile(dosPath)) return copies->copy(dosPath, host);
  if (dos.hostPath(dosPath, host) != DosError::kNone) return "no such path: " + dosPath;
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return "no such file: " + dosPath;
  if (!S_ISREG(st.st_mode)) return "not a file: " + dosPath;
  return {};
}
}  // namespace

std::string hostFilesFor(const Dos& dos, const std::vector<DszItem>& items, std::vector<std::string>& hostFiles,
                         SessionCopies* copies) {
  hostFiles.clear();
  for (const DszItem& item : items) {
    std::string host;
    if (std::string why = hostFile(dos, item.path, host, copies); !why.empty()) return why;
    if (!item.isList) {
      hostFiles.push_back(host);
      continue;
    }
    std::ifstream list(host, std::ios::binary);
    if (!list) return "cannot read the list " + item.path;
    std::string line;
    size_t lines = 0;
    bool tooLong = false;
    while (readListLine(list, line, tooLong)) {
      if (++lines > kMaxListLines) return "the list " + item.path + " is too long";
      if (tooLong) return "a line too long in the list " + item.path;
      std::string path = trimmed(line);
      if (path.empty()) return "an empty line in the list " + item.path;
      if (std::string why = hostFile(dos, path, host, copies); !why.empty()) return why;
      hostFiles.push_back(host);
    }
    if (lines == 0) return "the list " + item.path + " is empty";
  }
  return {};
}

}  // namespace vpc
