/*
 * Resolves DOS names, one path component at a time, to files below a single host directory. find
 * does the full look-up, openUsual is a shortcut that opens the lower-case spelling directly, and
 * newEntry names a file still to be created. Link targets are compared with root_, which the
 * constructor stores in canonical form so that both sides of the comparison are fully resolved.
 */
#include "platform/dos/host_directory_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/drive_map.h"
#include "platform/dos/file_table.h"

namespace vpc {

namespace {
// The root is a special case so that "/" and "a" give "/a", not "//a".
std::string joinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
}  // namespace

std::string canonicalHost(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

HostDirectoryDrive::HostDirectoryDrive(const std::string& hostDir, bool readOnly)
    : root_(canonicalHost(hostDir)), readOnly_(readOnly) {}

// The usual spellings are tried first so that most look-ups need no directory scan.
Lookup HostDirectoryDrive::find(const std::string& dir, const std::string& canon, std::string& hostPath,
                                bool& isDirectory) const {
  std::string name;
  struct stat st;
  // Lower case comes first, matching what newEntry produces, so it wins when both spellings exist.
  // lstat keeps a link visible as a link for the check further down.
  for (const std::string& guess : {dosLower(canon), canon}) {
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
      // Of several matching spellings the smallest in byte order wins, so the choice does not
      // depend on readdir's order: "ReadMe.txt" is taken before "Readme.txt".
      if (canonicalDosName(candidate) == canon && (name.empty() || candidate < name)) name = candidate;
    }
    if (name.empty() || lstat(joinHost(dir, name).c_str(), &st) != 0) return Lookup::kMissing;
  }
  hostPath = joinHost(dir, name);
  if (S_ISLNK(st.st_mode)) {
    std::string target = canonicalHost(hostPath);
    // A dangling link has an empty target and is reported as escaping too, not as missing.
    if (target.empty() || !pathWithin(root_, target)) return Lookup::kEscapes;
    hostPath = target;
    // st still describes the link, so it is read again for isDirectory to tell about the target.
    if (stat(hostPath.c_str(), &st) != 0) return Lookup::kEscapes;
  }
  isDirectory = S_ISDIR(st.st_mode);
  return Lookup::kFound;
}

// What find() would settle on when the usual spelling names a plain file (no link): that file.
bool HostDirectoryDrive::openUsual(const std::string& dir, const std::string& canon,
                                   std::unique_ptr<OpenFile>& out) const {
  const std::string path = joinHost(dir, dosLower(canon));
  // O_NOFOLLOW makes the open fail on a link, which leaves links to find(). O_NONBLOCK keeps a
  // pipe without a writer from blocking the open before the type is checked.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st;
  // The type is read from the descriptor, not the path, so the file checked is the file opened
  // even if the name changes meanwhile.
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out = std::make_unique<OpenFile>(std::move(fd), AccessMode::kRead, canon, path, st.st_dev, st.st_ino);
  return true;
}

std::string HostDirectoryDrive::newEntry(const std::string& dir, const std::string& canon) const {
  return joinHost(dir, dosLower(canon));
}

DosError HostDirectoryDrive::list(const std::string& dir, const SearchTemplate& pattern, uint8_t searchAttributes,
                                  std::vector<FoundEntry>& out) const {
  // A directory that cannot be opened gives an empty list, not an error.
  out = listMatches(root_, dir, pattern, searchAttributes);
  return DosError::kNone;
}

DosError HostDirectoryDrive::attributes(const std::string& location, uint16_t& out) const {
  struct stat st;
  if (stat(location.c_str(), &st) != 0) return dosErrorFromErrno(errno);
  out = dosAttributes(st.st_mode);
  return DosError::kNone;
}

}  // namespace vpc
