#include "platform/dsz_bridge/session_copies.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/host/unique_fd.h"

namespace vpc {

namespace {
namespace fs = std::filesystem;

constexpr mode_t kPrivateDirectory = 0700;

// The parent, made if missing; refused unless it is a real directory of ours that only we reach.
bool privateParent(std::string& parent, std::string& why) {
  parent = sessionCopiesParent();
  if (mkdir(parent.c_str(), kPrivateDirectory) != 0 && errno != EEXIST) {
    why = "cannot make " + parent;
    return false;
  }
  struct stat st;
  if (lstat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    why = parent + " is not a private directory of this user";
    return false;
  }
  return true;
}

// "D:\GAMES\DOOM.ZIP" -> "DOOM.ZIP"
std::string dosBaseName(const std::string& dosPath) {
  size_t cut = dosPath.find_last_of("\\/:");
  return canonicalDosName(cut == std::string::npos ? dosPath : dosPath.substr(cut + 1));
}

const char* reasonOf(DosError e) {
  switch (e) {
    case DosError::kFileNotFound:
    case DosError::kPathNotFound: return "no such file";
    case DosError::kReadFault: return "read fault";
    case DosError::kWriteFault: return "cannot write the copy";
    default: return "cannot read it";
  }
}
}  // namespace

std::string sessionCopiesParent() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  return base + "/marvoth-copies-" + std::to_string(geteuid());
}

void removeLeftOverCopies() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(sessionCopiesParent(), ec)) {
    const std::string name = e.path().filename().string();
    char* end = nullptr;
    long pid = std::strtol(name.c_str(), &end, 10);
    if (pid <= 0 || !end || *end != '.') continue;
    if (pid == getpid() || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    fs::remove_all(e.path(), ec);
  }
}

SessionCopies::~SessionCopies() {
  if (directory_.empty()) return;
  std::error_code ec;
  fs::remove_all(directory_, ec);
}

std::string SessionCopies::copy(const std::string& dosPath, std::string& host) {
  const std::string name = dosBaseName(dosPath);
  if (name.empty()) return "no such file: " + dosPath;
  std::string why;
  if (directory_.empty()) {
    std::string parent;
    if (!privateParent(parent, why)) return why;
    std::string pattern = parent + "/" + std::to_string(getpid()) + ".XXXXXX";
    if (!mkdtemp(pattern.data())) return "cannot make a directory in " + parent;
    directory_ = pattern;
  }
  // One directory per file: a batch may name two files of one DOS name.
  const std::string dir = directory_ + "/" + std::to_string(++copies_);
  if (mkdir(dir.c_str(), kPrivateDirectory) != 0) return "cannot make " + dir;
  host = dir + "/" + name;
  UniqueFd out(::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return "cannot make " + host;
  if (DosError e = dos_.copyFile(dosPath, out.get()); e != DosError::kNone) {
    unlink(host.c_str());
    host.clear();
    return std::string(reasonOf(e)) + ": " + dosPath;
  }
  return {};
}

}  // namespace vpc
