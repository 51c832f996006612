/*
 * Turns the text of a DOS path into an entry of the drive behind its letter. split() cuts the text
 * into a letter, canonical directory names and a raw last name, and walkDrive() then follows those
 * names down from the drive's root through Drive::find(). resolve(), resolveParent() and
 * changeDirectory() are built on these two steps and differ in how they treat the last name. The
 * state they share is the current directory of each letter, which split() reads for relative paths
 * and changeDirectory() replaces.
 */
#include "platform/dos/drive_map.h"

#include <sys/stat.h>

#include "platform/dos/disc_image.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_directory_drive.h"
#include "platform/dos/image_drive.h"

namespace vpc {

namespace {
// DOS keeps a current directory of at most 63 characters (47h hands back 64 bytes).
constexpr size_t kMaxCurrentDirectory = 63;
constexpr int kMinLastDrive = 5;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A directory is a host directory drive; a file or a block device (a CD-ROM drive) is a disc image.
std::shared_ptr<const Drive> openDrive(char letter, const DosDrive& mapping, std::vector<std::string>& problems) {
  struct stat st;
  // stat() follows symbolic links, so a link to an image file counts as an image. A path that
  // cannot be examined falls through to the directory drive below.
  if (stat(mapping.hostDir.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    std::string why;
    std::shared_ptr<const DiscImage> image = DiscImage::open(mapping.hostDir, why);
    if (image) return std::make_shared<ImageDrive>(std::move(image));
    problems.push_back(std::string(1, letter) + ": " + mapping.hostDir + ": " + why);
    // The letter stays known, so a path on it fails as path not found in walkDrive() and
    // hasDrive() still answers true.
    return std::make_shared<HostDirectoryDrive>(std::string(), true);
  }
  return std::make_shared<HostDirectoryDrive>(mapping.hostDir, mapping.readOnly);
}

// No leading backslash, and nothing for the root: GAMES and ARCADE give "GAMES\ARCADE". Callers
// that need a full path put "C:\" in front, which is also right for the root.
std::string joinDos(const std::vector<std::string>& comps) {
  std::string out;
  for (const std::string& c : comps) out += (out.empty() ? "" : "\\") + c;
  return out;
}
}  // namespace

// Compares text only, so both paths must be canonical already. The check for '/' after the root
// keeps "/srv/dosx" out of "/srv/dos". "/" needs its own case because it already ends in the
// separator.
bool pathWithin(const std::string& root, const std::string& path) {
  if (root.empty()) return false;
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

DriveMap::DriveMap(const std::map<char, DosDrive>& drives, char defaultDrive) {
  for (const auto& [letter, mapping] : drives) {
    char l = dosUpper(letter);
    if (l < 'A' || l > 'Z') continue;
    // Keys that differ only in case share one entry: 'C' sorts before 'c' in the map, so the
    // lower-case mapping replaces the other.
    drives_[l] = Letter{openDrive(l, mapping, problems_), {}};
  }
  // C: exists from here on, which makes it a valid fallback for the default drive.
  if (!drives_.count('C')) drives_['C'] = Letter{std::make_shared<HostDirectoryDrive>(".", false), {}};
  default_ = hasDrive(dosUpper(defaultDrive)) ? dosUpper(defaultDrive) : 'C';
}

bool DriveMap::hasDrive(char letter) const { return drives_.count(dosUpper(letter)) != 0; }

bool DriveMap::setDefaultDrive(char letter) {
  if (!hasDrive(letter)) return false;
  default_ = dosUpper(letter);
  return true;
}

int DriveMap::lastDrive() const {
  // Counts up to the highest letter, gaps included: A and G alone give 7, while C alone gives 3
  // and is raised to 5.
  int last = drives_.empty() ? 0 : drives_.rbegin()->first - 'A' + 1;
  return last < kMinLastDrive ? kMinLastDrive : last;
}

const Drive* DriveMap::drive(char letter) const {
  auto it = drives_.find(dosUpper(letter));
  return it == drives_.end() ? nullptr : it->second.drive.get();
}

std::shared_ptr<const Drive> DriveMap::sharedDrive(char letter) const {
  auto it = drives_.find(dosUpper(letter));
  return it == drives_.end() ? nullptr : it->second.drive;
}

bool DriveMap::readOnly(char letter) const {
  const Drive* d = drive(letter);
  return d && d->readOnly();
}

std::string DriveMap::hostRoot(char letter) const {
  const Drive* d = drive(letter);
  return d ? d->hostPath(d->root()) : std::string();
}

// With GAMES current on C:, "SAVE\..\A.TXT" gives the component GAMES and the last name "A.TXT".
// This is text work only: SAVE is dropped by ".." without a check that it exists. comps and last
// mean something only on success.
DosError DriveMap::split(std::string_view p, char& letter, std::vector<std::string>& comps,
                         std::string& last, bool& hasLast) const {
  letter = default_;
  if (p.size() >= 2 && p[1] == ':') {
    letter = dosUpper(p[0]);
    p.remove_prefix(2);
  }
  auto it = drives_.find(letter);
  if (it == drives_.end()) return DosError::kPathNotFound;
  comps.clear();
  // "D:FILE" starts from D:'s own current directory, "D:\FILE" from its root.
  if (p.empty() || !isSeparator(p[0])) comps = it->second.cwd;

  std::vector<std::string_view> tokens;
  size_t start = 0;
  for (size_t i = 0; i <= p.size(); ++i) {
    // The loop runs one step past the end to flush the final token. Empty tokens are dropped, so
    // doubled and trailing separators change nothing.
    if (i == p.size() || isSeparator(p[i])) {
      if (i > start) tokens.push_back(p.substr(start, i - start));
      start = i + 1;
    }
  }
  hasLast = false;
  last.clear();
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string_view t = tokens[i];
    if (t == ".") continue;
    if (t == "..") {
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    // A final "." or ".." was consumed above, so such a path has no last name and stands for the
    // directory itself.
    if (i + 1 == tokens.size()) {
      last = std::string(t);
      hasLast = true;
      break;
    }
    std::string canon = canonicalDosName(t);
    if (canon.empty()) return DosError::kPathNotFound;
    comps.push_back(canon);
  }
  return DosError::kNone;
}

// A file in the middle of the path counts as path not found, like a missing name. On failure `dir`
// may hold the last directory reached, so use it only on success.
DosError walkDrive(const Drive& d, const std::vector<std::string>& comps, std::string& dir) {
  if (d.root().empty()) return DosError::kPathNotFound;
  dir = d.root();
  for (const std::string& c : comps) {
    // find() reads `dir` while it fills in the result, so the result needs its own string.
    std::string next;
    bool isDir = false;
    Lookup l = d.find(dir, c, next, isDir);
    if (l == Lookup::kEscapes) return DosError::kAccessDenied;
    if (l == Lookup::kUnreadable) return DosError::kReadFault;
    if (l == Lookup::kMissing || !isDir) return DosError::kPathNotFound;
    dir = next;
  }
  return DosError::kNone;
}

DosError DriveMap::resolve(std::string_view dosPath, PathWant want, ResolvedPath& out) const {
  char letter;
  std::vector<std::string> comps;
  std::string last;
  bool hasLast;
  if (DosError e = split(dosPath, letter, comps, last, hasLast); e != DosError::kNone) return e;
  // at() cannot throw here: split() succeeds only for a letter in the map.
  const Drive& d = *drives_.at(letter).drive;
  out = ResolvedPath{};
  out.drive = letter;
  out.readOnlyDrive = d.readOnly();

  std::string canon;
  if (hasLast) {
    canon = canonicalDosName(last);
    if (canon.empty()) return want == PathWant::kDirectory ? DosError::kPathNotFound : DosError::kFileNotFound;
  }
  std::string dir;
  if (DosError e = walkDrive(d, comps, dir); e != DosError::kNone) return e;
  // The path named the root, the current directory or ended in dots. This succeeds for every
  // `want`, so a caller after a plain file must look at isDirectory.
  if (!hasLast) {
    out.dosPath = std::string(1, letter) + ":\\" + joinDos(comps);
    out.location = dir;
    out.hostPath = d.hostPath(dir);
    out.exists = out.isDirectory = true;
    return DosError::kNone;
  }
  comps.push_back(canon);
  out.dosPath = std::string(1, letter) + ":\\" + joinDos(comps);
  Lookup l = d.find(dir, canon, out.location, out.isDirectory);
  if (l == Lookup::kEscapes) return DosError::kAccessDenied;
  if (l == Lookup::kUnreadable) return DosError::kReadFault;
  if (l == Lookup::kFound) {
    out.exists = true;
    out.hostPath = d.hostPath(out.location);
    if (want == PathWant::kDirectory && !out.isDirectory) return DosError::kPathNotFound;
    return DosError::kNone;
  }
  // Success does not promise that the entry can be made: `exists` stays false, and hostPath is
  // empty where the drive has no place for new entries.
  if (want == PathWant::kExistingOrNew) {
    out.hostPath = d.newEntry(dir, canon);
    return DosError::kNone;
  }
  return want == PathWant::kDirectory ? DosError::kPathNotFound : DosError::kFileNotFound;
}

// "C:\GAMES\*.EXE" gives the directory C:\GAMES and "*.EXE". An empty `last` is the only sign that
// the path named a directory itself.
DosError DriveMap::resolveParent(std::string_view dosPath, ResolvedPath& dir, std::string& last) const {
  char letter;
  std::vector<std::string> comps;
  bool hasLast;
  if (DosError e = split(dosPath, letter, comps, last, hasLast); e != DosError::kNone) return e;
  const Drive& d = *drives_.at(letter).drive;
  dir = ResolvedPath{};
  dir.drive = letter;
  dir.readOnlyDrive = d.readOnly();
  if (DosError e = walkDrive(d, comps, dir.location); e != DosError::kNone) return e;
  dir.hostPath = d.hostPath(dir.location);
  dir.dosPath = std::string(1, letter) + ":\\" + joinDos(comps);
  dir.exists = dir.isDirectory = true;
  return DosError::kNone;
}

DosError DriveMap::currentDirectory(char letter, std::string& out) const {
  auto it = drives_.find(dosUpper(letter));
  if (it == drives_.end()) return DosError::kInvalidDrive;
  out = joinDos(it->second.cwd);
  return DosError::kNone;
}

// Changes the current directory of the drive in the path and leaves the default drive alone. The
// new value is stored after every check has passed, so a failure keeps the old one.
DosError DriveMap::changeDirectory(std::string_view dosPath) {
  char letter;
  std::vector<std::string> comps;
  std::string last;
  bool hasLast;
  if (DosError e = split(dosPath, letter, comps, last, hasLast); e != DosError::kNone) return e;
  if (hasLast) {
    std::string canon = canonicalDosName(last);
    if (canon.empty()) return DosError::kPathNotFound;
    comps.push_back(canon);
  }
  Letter& d = drives_.at(letter);
  std::string dir;
  if (DosError e = walkDrive(*d.drive, comps, dir); e != DosError::kNone) return e;
  // Separators count but the drive prefix does not: seven names of eight characters take 62 and
  // fit, eight take 71 and are refused.
  if (joinDos(comps).size() > kMaxCurrentDirectory) return DosError::kPathNotFound;
  d.cwd = comps;
  return DosError::kNone;
}

}  // namespace vpc
