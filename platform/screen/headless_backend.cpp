/*
 * Serves a screen without a terminal: present() turns the cells into text and replaces the
 * snapshot file, while pollKeys() gathers operator keys from the signal object and from lines
 * appended to a control file. Both file paths are optional, and an empty one switches its half
 * off. The output half remembers the last text written and whether a write has failed; the input
 * half keeps a descriptor, a byte offset and an unfinished line between polls.
 */
#include "platform/screen/headless_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/charset/cp437.h"
#include "platform/screen/scan_codes.h"

namespace vpc {

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {
  if (options_.operatorSignal) signal_ = std::make_unique<OperatorSignal>();
}

HeadlessBackend::~HeadlessBackend() {
  if (controlFd_ >= 0) close(controlFd_);
}

std::string HeadlessBackend::snapshotText(const CellGrid& cells) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string line = cells.rowText(row);
    // Byte 0 and blanks at the end of a row show nothing.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    out += cp437ToUtf8(line);
    out += '\n';
  }
  return out;
}

void HeadlessBackend::present(const CellGrid& cells, bool /*force*/) {
  if (options_.snapshotPath.empty() || snapshotFailed_) return;
  std::string text = snapshotText(cells);
  if (!notes_.empty()) {
    text += std::string(kScreenColumns, '-') + '\n';
    for (const std::string& n : notes_) text += n + '\n';
  }
  // The comparison covers characters and notes but no attributes, so a change of colour alone
  // leaves the file as it is.
  if (text == lastSnapshot_) return;
  // Written beside the target and renamed over it, so a reader never sees half a screen.
  std::string tmp = options_.snapshotPath + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  size_t done = 0;
  // write() may accept fewer bytes than offered, so the loop goes on from what was taken; a result
  // of 0 counts as failure and cannot spin.
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  // close() can report a late write error, so its result counts before the rename.
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), options_.snapshotPath.c_str()) != 0) ok = false;
  if (!ok) {
    // Said once; the session goes on without a snapshot.
    reportProblem("local screen: cannot write the snapshot " + options_.snapshotPath + ": " + std::strerror(errno));
    unlink(tmp.c_str());
    snapshotFailed_ = true;
    return;
  }
  lastSnapshot_ = std::move(text);
}

void HeadlessBackend::keysForLine(std::string_view line, std::deque<KeyEvent>& out) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (line.empty()) return;
  // A line that names a key gives that one key; other text gives one key per byte, with no Enter
  // added.
  if (auto k = keyByName(line)) {
    out.push_back(*k);
    return;
  }
  for (char c : line) out.push_back(keyForChar(uint8_t(c)));
}

void HeadlessBackend::readControlFile(std::deque<KeyEvent>& out) {
  auto now = std::chrono::steady_clock::now();
  if (now - lastControl_ < std::chrono::milliseconds(options_.controlMillis)) return;
  // Set before the open, so a control file that does not exist yet is also retried only once per
  // interval.
  lastControl_ = now;
  if (controlFd_ < 0) {
    controlFd_ = open(options_.controlPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (controlFd_ < 0) return;
    struct stat st {};
    // Only a regular file: a FIFO without a writer would wake poll(2) for ever.
    if (fstat(controlFd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(controlFd_);
      controlFd_ = -1;
      return;
    }
  }
  struct stat st {};
  if (fstat(controlFd_, &st) != 0) return;
  // With 120 bytes already read and a size of 30 now, reading starts again at 0 and the unfinished
  // line is dropped.
  if (uint64_t(st.st_size) < controlOffset_) {  // the operator emptied it: start over
    controlOffset_ = 0;
    controlPartial_.clear();
  }
  char buf[512];
  for (;;) {
    ssize_t n = pread(controlFd_, buf, sizeof buf, off_t(controlOffset_));
    if (n <= 0) break;
    controlOffset_ += uint64_t(n);
    controlPartial_.append(buf, size_t(n));
    if (controlPartial_.size() > 4096) controlPartial_.erase(0, controlPartial_.size() - 4096);
  }
  size_t nl;
  // Text after the last newline stays in controlPartial_ until a later poll completes the line.
  while ((nl = controlPartial_.find('\n')) != std::string::npos) {
    keysForLine(std::string_view(controlPartial_).substr(0, nl), out);
    controlPartial_.erase(0, nl + 1);
  }
}

void HeadlessBackend::pollKeys(uint64_t, std::deque<KeyEvent>& out) {
  if (signal_) signal_->takeKeys(out);
  if (!options_.controlPath.empty()) readControlFile(out);
}

void HeadlessBackend::collectPollFds(std::vector<pollfd>& fds) {
  if (signal_) signal_->collectPollFds(fds);
}

}  // namespace vpc
