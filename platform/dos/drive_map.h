#pragma once
// DOS drives: drive letters, the current directory of each drive, and the translation of DOS
// paths into entries of the drive behind a letter (a host directory, or a disc image: see Drive).
// Names are matched case-blind, one component at a time, and nothing resolves outside the drive:
// ".." stops at the root as on DOS, and symbolic links that lead out of a directory are refused.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_config.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drive.h"

namespace vpc {

struct ResolvedPath {
  char drive = 'C';
  std::string dosPath;   // canonical: "C:\DIR\FILE.TXT"
  std::string hostPath;  // with every link resolved for an entry that exists; empty for an entry
                         // whose bytes only its drive serves (see Drive::openFile)
  std::string location;  // where the drive finds the entry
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
  // Drives whose directory does not exist stay known but resolve nothing (path not found). A
  // mapping to a file or block device is a disc image; one that cannot be read stays known and
  // resolves nothing too, and problems() says why.
  DriveMap(const std::map<char, DosDrive>& drives, char defaultDrive);

  // One line per drive whose image was refused: "D: /srv/cd.iso: why".
  const std::vector<std::string>& problems() const { return problems_; }
  // The drive behind a letter, or null.
  const Drive* drive(char letter) const;
  // The same, to keep beside the map (a DriveReader).
  std::shared_ptr<const Drive> sharedDrive(char letter) const;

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
  struct Letter {
    std::shared_ptr<const Drive> drive;
    std::vector<std::string> cwd;  // canonical DOS names from the root
  };

  // Drive letter and canonical components of a path; the last component is left raw.
  DosError split(std::string_view dosPath, char& letter, std::vector<std::string>& comps,
                 std::string& last, bool& hasLast) const;
  std::map<char, Letter> drives_;
  std::vector<std::string> problems_;
  char default_ = 'C';
};

// Walks canonical components from a drive's root to a directory's location.
DosError walkDrive(const Drive& d, const std::vector<std::string>& comps, std::string& dir);

// Whether a canonical host path lies inside (or is) a canonical root.
bool pathWithin(const std::string& root, const std::string& path);

}  // namespace vpc
