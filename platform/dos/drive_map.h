#pragma once
// DOS drives on host directories: drive letters, the current directory of each drive, and the
// translation of DOS paths into host paths. Names are matched case-blind, one component at a
// time, and nothing resolves outside the drive's directory: ".." stops at the root as on DOS,
// and symbolic links that lead out of it are refused.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_config.h"
#include "platform/dos/dos_error.h"

namespace vpc {

struct ResolvedPath {
  char drive = 'C';
  std::string dosPath;   // canonical: "C:\DIR\FILE.TXT"
  std::string hostPath;  // with every link resolved for an entry that exists
  bool exists = false;
  bool isDirectory = false;
  bool readOnlyDrive = false;
};

enum class PathWant {
  kExisting,       // the entry must exist
  kExistingOrNew,  // the directory must exist; a missing entry gets a new lower-case host name
  kDirectory,      // an existing directory
};

class DriveMap {
 public:
  // Drives whose directory does not exist stay known but resolve nothing (path not found).
  DriveMap(const std::map<char, DosDrive>& drives, char defaultDrive);

  bool hasDrive(char letter) const;
  char defaultDrive() const { return default_; }
  bool setDefaultDrive(char letter);
  // The number of drive letters in use (at least 5, as DOS reports with LASTDRIVE=E).
  int lastDrive() const;
  bool readOnly(char letter) const;
  // The drive's canonical host directory; empty when unknown or missing.
  std::string hostRoot(char letter) const;

  DosError resolve(std::string_view dosPath, PathWant want, ResolvedPath& out) const;
  // The directory part of a path and its last component left as typed (a search pattern).
  DosError resolveParent(std::string_view dosPath, ResolvedPath& dir, std::string& last) const;

  // "DIR\SUB" without drive or leading backslash; empty at the root.
  DosError currentDirectory(char letter, std::string& out) const;
  DosError changeDirectory(std::string_view dosPath);

 private:
  struct Drive {
    std::string root;  // canonical host directory; empty when it does not exist
    bool readOnly = false;
    std::vector<std::string> cwd;  // canonical DOS names from the root
  };

  // Drive letter and canonical components of a path; the last component is left raw.
  DosError split(std::string_view dosPath, char& letter, std::vector<std::string>& comps,
                 std::string& last, bool& hasLast) const;
  // Walks canonical components from the drive root to a host directory.
  DosError walk(const Drive& d, const std::vector<std::string>& comps, std::string& hostDir) const;

  std::map<char, Drive> drives_;
  char default_ = 'C';
};

// Whether a canonical host path lies inside (or is) a canonical root.
bool pathWithin(const std::string& root, const std::string& path);

}  // namespace vpc
