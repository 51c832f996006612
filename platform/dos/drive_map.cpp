/*
 * Translates DOS paths into host paths below each drive's root directory. split() does the textual
 * part, settling drive letter, current directory, "." and ".." without touching the host. walk()
 * then takes the components down from the root, with lookupEntry() matching each one against the
 * host directory and refusing links that leave the root. resolve(), resolveParent() and
 * changeDirectory() run split() before walk(), and once the map is built only changeDirectory()
 * alters a drive's current directory.
 */
#include "platform/dos/drive_map.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/dos/dos_names.h"

namespace vpc {

namespace {
// DOS keeps a current directory of at most 63 characters (47h hands back 64 bytes).
constexpr size_t kMaxCurrentDirectory = 63;
constexpr int kMinLastDrive = 5;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string joinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string canonicalHost(const std::string& p) {
  char buf[PATH_MAX];
  // realpath() fails when the path does not exist, and the empty string then stands for that.
  // pathWithin() treats an empty root as containing nothing.
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// kEscapes covers links that lead out of the root and also links whose target cannot be resolved;
// callers turn it into access denied.
enum class Lookup { kMissing, kFound, kEscapes };

// Finds the host entry whose DOS name is `canon` in `dir`. The usual spellings are tried first so
// that most look-ups need no directory scan.
Lookup lookupEntry(const std::string& root, const std::string& dir, const std::string& canon,
                   std::string& hostPath, bool& isDirectory) {
  std::string name;
  struct stat st;
  for (const std::string& guess : {dosLower(canon), canon}) {
    // lstat() looks at the link itself, so that a link is noticed and checked below instead of
    // being followed silently.
    if (lstat(joinHost(dir, guess).c_str(), &st) == 0) {
      name = guess;
      break;
    }
  }
  if (name.empty()) {
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
    if (!d) return Lookup::kMissing;
    while (dirent* e = readdir(d.get())) {
      std::string candidate = e->d_name;
      // Several host names can share one DOS name, and readdir() promises no order, so the
      // smallest in byte order is taken: "Foo.txt" wins over "fOO.TXT". Names that are not valid
      // 8.3 give an empty canonical form and do not match.
      if (canonicalDosName(candidate) == canon && (name.empty() || candidate < name)) name = candidate;
    }
    // Fills `st` for the name the scan found; the entry may also have vanished since it was
    // listed.
    if (name.empty() || lstat(joinHost(dir, name).c_str(), &st) != 0) return Lookup::kMissing;
  }
  hostPath = joinHost(dir, name);
  if (S_ISLNK(st.st_mode)) {
    std::string target = canonicalHost(hostPath);
    if (target.empty() || !pathWithin(root, target)) return Lookup::kEscapes;
    // The resolved target replaces the link, so later components are looked up from the real
    // directory.
    hostPath = target;
    if (stat(hostPath.c_str(), &st) != 0) return Lookup::kEscapes;
  }
  isDirectory = S_ISDIR(st.st_mode);
  return Lookup::kFound;
}

std::string joinDos(const std::vector<std::string>& comps) {
  std::string out;
  for (const std::string& c : comps) out += (out.empty() ? "" : "\\") + c;
  return out;
}
}  // namespace

bool pathWithin(const std::string& root, const std::string& path) {
  if (root.empty()) return false;
  if (root == "/") return !path.empty() && path[0] == '/';
  // The character after the root must be a slash, or "/data/cd" would count as lying inside
  // "/data/c".
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

DriveMap::DriveMap(const std::map<char, DosDrive>& drives, char defaultDrive) {
  for (const auto& [letter, mapping] : drives) {
    char l = dosUpper(letter);
    if (l < 'A' || l > 'Z') continue;
    // Letters that differ only in case share a drive. The map yields 'C' before 'c', so the
    // mapping for 'c' replaces the other.
    drives_[l] = Drive{canonicalHost(mapping.hostDir), mapping.readOnly, {}};
  }
  // Drive C exists in every map: without a mapping it is the host process's current directory,
  // writable. The default drive below relies on this when it falls back to C.
  if (!drives_.count('C')) drives_['C'] = Drive{canonicalHost("."), false, {}};
  default_ = hasDrive(dosUpper(defaultDrive)) ? dosUpper(defaultDrive) : 'C';
}

bool DriveMap::hasDrive(char letter) const { return drives_.count(dosUpper(letter)) != 0; }

bool DriveMap::setDefaultDrive(char letter) {
  if (!hasDrive(letter)) return false;
  default_ = dosUpper(letter);
  return true;
}

int DriveMap::lastDrive() const {
  // This goes by the highest letter, not by how many drives are mapped: C and G alone give 7,
  // while A to C give the minimum of 5.
  int last = drives_.empty() ? 0 : drives_.rbegin()->first - 'A' + 1;
  return last < kMinLastDrive ? kMinLastDrive : last;
}

bool DriveMap::readOnly(char letter) const {
  auto it = drives_.find(dosUpper(letter));
  return it != drives_.end() && it->second.readOnly;
}

std::string DriveMap::hostRoot(char letter) const {
  auto it = drives_.find(dosUpper(letter));
  return it == drives_.end() ? std::string() : it->second.root;
}

// With the current directory DIR\SUB, "..\A\FILE.TXT" yields the components DIR and A with
// FILE.TXT as `last`. On success the letter is known to be in drives_, which is why callers can
// use drives_.at().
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
  // A path without a leading separator starts from the current directory of its own drive, so
  // "D:FILE" goes by D's directory even when C is the default.
  if (p.empty() || !isSeparator(p[0])) comps = it->second.cwd;

  std::vector<std::string_view> tokens;
  size_t start = 0;
  // The loop runs one step past the end to close the final token. Empty tokens are dropped, so
  // doubled or trailing separators do not count: "DIR\" still gives DIR as `last`.
  for (size_t i = 0; i <= p.size(); ++i) {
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
    // The last token stays unchecked because it may hold wildcards, which canonicalDosName() would
    // refuse. A path that ends in "." or ".." has no last component.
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

DosError DriveMap::walk(const Drive& d, const std::vector<std::string>& comps, std::string& hostDir) const {
  if (d.root.empty()) return DosError::kPathNotFound;
  hostDir = d.root;
  for (const std::string& c : comps) {
    std::string next;
    bool isDir = false;
    Lookup l = lookupEntry(d.root, hostDir, c, next, isDir);
    if (l == Lookup::kEscapes) return DosError::kAccessDenied;
    // A file in the middle of a path is reported like a missing directory.
    if (l == Lookup::kMissing || !isDir) return DosError::kPathNotFound;
    hostDir = next;
  }
  return DosError::kNone;
}

DosError DriveMap::resolve(std::string_view dosPath, PathWant want, ResolvedPath& out) const {
  char letter;
  std::vector<std::string> comps;
  std::string last;
  bool hasLast;
  if (DosError e = split(dosPath, letter, comps, last, hasLast); e != DosError::kNone) return e;
  const Drive& d = drives_.at(letter);
  out = ResolvedPath{};
  out.drive = letter;
  out.readOnlyDrive = d.readOnly;

  std::string canon;
  if (hasLast) {
    canon = canonicalDosName(last);
    // The name is checked before any directory is visited, so a malformed name gives this error
    // even when its directory is missing as well.
    if (canon.empty()) return want == PathWant::kDirectory ? DosError::kPathNotFound : DosError::kFileNotFound;
  }
  std::string hostDir;
  if (DosError e = walk(d, comps, hostDir); e != DosError::kNone) return e;
  // The path named the root or ended in "." or "..". walk() has already found the directory, so it
  // exists.
  if (!hasLast) {
    out.dosPath = std::string(1, letter) + ":\\" + joinDos(comps);
    out.hostPath = hostDir;
    out.exists = out.isDirectory = true;
    return DosError::kNone;
  }
  comps.push_back(canon);
  out.dosPath = std::string(1, letter) + ":\\" + joinDos(comps);
  Lookup l = lookupEntry(d.root, hostDir, canon, out.hostPath, out.isDirectory);
  if (l == Lookup::kEscapes) return DosError::kAccessDenied;
  if (l == Lookup::kFound) {
    out.exists = true;
    if (want == PathWant::kDirectory && !out.isDirectory) return DosError::kPathNotFound;
    return DosError::kNone;
  }
  if (want == PathWant::kExistingOrNew) {
    // The lower-case spelling is the first one lookupEntry() tries, so the new file is found later
    // without a scan.
    out.hostPath = joinHost(hostDir, dosLower(canon));
    return DosError::kNone;
  }
  return want == PathWant::kDirectory ? DosError::kPathNotFound : DosError::kFileNotFound;
}

// `last` comes back empty, with success, when the path has no last component; the caller has to
// allow for that.
DosError DriveMap::resolveParent(std::string_view dosPath, ResolvedPath& dir, std::string& last) const {
  char letter;
  std::vector<std::string> comps;
  bool hasLast;
  if (DosError e = split(dosPath, letter, comps, last, hasLast); e != DosError::kNone) return e;
  const Drive& d = drives_.at(letter);
  dir = ResolvedPath{};
  dir.drive = letter;
  dir.readOnlyDrive = d.readOnly;
  if (DosError e = walk(d, comps, dir.hostPath); e != DosError::kNone) return e;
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
  Drive& d = drives_.at(letter);
  std::string hostDir;
  if (DosError e = walk(d, comps, hostDir); e != DosError::kNone) return e;
  // The limit counts the separators too. Both this test and walk() come before the assignment, so
  // a failed call keeps the old directory. The default drive is not changed, even when the path
  // names another drive.
  if (joinDos(comps).size() > kMaxCurrentDirectory) return DosError::kPathNotFound;
  d.cwd = comps;
  return DosError::kNone;
}

}  // namespace vpc
