/*
 * Collects notes for the operator and passes each one on to standard error, a file and the screen,
 * as far as these are set. The full list stays in memory, so a screen attached late still receives
 * the earlier notes. Separate helpers tell whether a descriptor is one of the caller's lines and
 * where the diagnostics file belongs.
 */
#include "platform/config/operator_notes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/screen/screen.h"

namespace vpc {

namespace {

// The same open file, or the same device (a terminal reached through two descriptors).
bool sameObject(const struct stat& a, const struct stat& b) {
  // Two device nodes can name one terminal, so character devices are compared by device number and
  // not by inode.
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameAsDescriptor(const struct stat& st, int other) {
  struct stat o {};
  return fstat(other, &o) == 0 && sameObject(st, o);
}

}  // namespace

void OperatorNotes::showOn(Screen* screen) {
  screen_ = screen;
  if (screen_ && !notes_.empty()) screen_->setOperatorNotes(notes_);
}

void OperatorNotes::add(const std::string& text) {
  // Stored before the file is tried, so that a complaint about the file comes after the note that
  // caused it.
  notes_.push_back(text);
  if (stderr_) std::fprintf(stderr, "%s: %s\n", program_.c_str(), text.c_str());
  toFile(text);
  if (screen_) screen_->setOperatorNotes(notes_);
}

void OperatorNotes::addLines(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Empty lines make no note: "a\n\nb" gives two.
    if (end > start) add(text.substr(start, end - start));
    start = end + 1;
  }
}

void OperatorNotes::toFile(const std::string& text) {
  if (file_.empty() || fileFailed_) return;
  char when[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(when) + " " + program_ + ": " + text + "\n";
  // The file is opened afresh for each note and created if absent; a symbolic link as the last
  // part of the path makes the open fail.
  int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  // Saved now because close() may change errno. A failed close counts as a failed write, but does
  // not replace an earlier error.
  int err = errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return;
  // Said once, where the operator can still see it.
  fileFailed_ = true;
  std::string why = file_ + " cannot be written: " + std::strerror(err);
  notes_.push_back(why);
  if (stderr_) std::fprintf(stderr, "%s: %s\n", program_.c_str(), why.c_str());
  if (screen_) screen_->setOperatorNotes(notes_);
}

bool isCallerLine(int fd, const VpcConfig& config) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  for (const LineSpec& s : config.com) {
    switch (s.kind) {
      case LineSpec::Kind::Stdio:
        if (sameAsDescriptor(st, 0) || sameAsDescriptor(st, 1)) return true;
        break;
      case LineSpec::Kind::Fd:
        if (sameAsDescriptor(st, s.fd)) return true;
        break;
      case LineSpec::Kind::Serial: {
        struct stat dev {};
        // A device path that cannot be examined counts as no match, and the remaining lines are
        // still checked.
        if (stat(s.device.c_str(), &dev) == 0 && sameObject(st, dev)) return true;
        break;
      }
      default:
        break;
    }
  }
  return false;
}

std::string diagnosticsPath(const VpcConfig& config, const std::string& name) {
  for (const DriveSpec& d : config.drives)
    if (d.letter == 'C') return d.hostDir + "/" + name;
  return name;
}

}  // namespace vpc
