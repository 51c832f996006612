#include "platform/dsz_bridge/pty_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/child_program.h"
#include "platform/host/host_line.h"
#include "platform/host/unique_fd.h"

namespace vpc {

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr size_t kChunk = 65536;
constexpr int kPipeBytes = 1 << 20;
// After the program ended, its last output gets this long to leave the line.
constexpr milliseconds kDrainLimit{10000};
// The longest poll: the line may change state without its descriptors saying so (SIGHUP).
constexpr milliseconds kLongestPoll{50};

void setFlags(int fd, int fdFlags, int statusFlags) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | fdFlags);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | statusFlags);
}

// The program's terminal (its input, and the descriptor it sets its modes on) and the pipe that
// carries its output. A sender that ends by flushing its terminal (Debian's lrzsz does, right
// after its last bytes) would throw away what the relay has not read yet if its output went
// through the terminal too.
struct ProgramIo {
  UniqueFd master, slave, outRead, outWrite, nowhere;

  bool open() {
    int m = -1, s = -1;
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&m, &s, nullptr, &raw, nullptr) != 0) return false;
    master.reset(m);
    slave.reset(s);
    setFlags(m, FD_CLOEXEC, O_NONBLOCK);
    setFlags(s, FD_CLOEXEC, 0);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    outRead.reset(p[0]);
    outWrite.reset(p[1]);
    setFlags(p[0], 0, O_NONBLOCK);
    fcntl(p[0], F_SETPIPE_SZ, kPipeBytes);
    nowhere.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    return nowhere.valid();
  }
};

// Both directions between the program and the line, with their pending bytes.
class Relay {
 public:
  Relay(int toProgram, int fromProgram, HostLine& line) : input_(toProgram), output_(fromProgram), line_(line) {}

  // Moves what can move without blocking; true when anything moved.
  bool step() {
    bool moved = line_.pump();
    moved |= callerToProgram();
    moved |= programToCaller();
    moved |= line_.pump();
    return moved;
  }

  bool carrier() { return line_.modemLines().dcd; }
  bool outputEnded() const { return outputEnded_ && !outputPending(); }
  bool lineDrained() { return !outputPending() && line_.outputDrained(); }

  // Waits for the program, the line or `extra` (a process descriptor), at most `limit`.
  void wait(milliseconds limit, int extra) {
    fds_.clear();
    if (!toProgram_.empty()) fds_.push_back(pollfd{input_, POLLOUT, 0});
    if (!outputPending() && !outputEnded_) fds_.push_back(pollfd{output_, POLLIN, 0});
    if (extra >= 0) fds_.push_back(pollfd{extra, POLLIN, 0});
    line_.collectPollFds(fds_);
    poll(fds_.data(), nfds_t(fds_.size()), int(std::max<int64_t>(0, limit.count())));
  }

 private:
  bool outputPending() const { return sent_ < fromProgram_.size(); }

  bool callerToProgram() {
    bool moved = false;
    while (toProgram_.size() < kChunk && line_.receiveReady()) {
      toProgram_.push_back(line_.receiveByte());
      moved = true;
    }
    while (!toProgram_.empty()) {
      ssize_t w = write(input_, toProgram_.data(), toProgram_.size());
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;  // full; or the program has gone, and its input with it
      toProgram_.erase(toProgram_.begin(), toProgram_.begin() + w);
      moved = true;
    }
    if (programGone_) toProgram_.clear();
    return moved;
  }

  bool programToCaller() {
    bool moved = false;
    for (;;) {
      while (outputPending() && line_.transmitReady()) {
        line_.transmitByte(fromProgram_[sent_++]);
        moved = true;
      }
      if (outputPending() || outputEnded_) return moved;
      fromProgram_.resize(kChunk);
      ssize_t r = read(output_, fromProgram_.data(), kChunk);
      fromProgram_.resize(r > 0 ? size_t(r) : 0);
      sent_ = 0;
      if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) outputEnded_ = true;
      if (r <= 0) return moved || outputEnded_;
      moved = true;
    }
  }

 public:
  bool programGone_ = false;

 private:
  int input_, output_;
  HostLine& line_;
  std::vector<uint8_t> fromProgram_;
  size_t sent_ = 0;
  bool outputEnded_ = false;
  std::vector<uint8_t> toProgram_;
  std::vector<pollfd> fds_;
};

milliseconds until(Clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(t - Clock::now()) + milliseconds(1);
}
}  // namespace

RelayOutcome relayOnLine(const std::vector<std::string>& argv, const std::string& directory, HostLine& line,
                         const RelayOptions& options) {
  RelayOutcome out;
  ProgramIo io;
  if (!io.open()) {
    out.started = DosError::kInsufficientMemory;
    return out;
  }
  pid_t pid = -1;
  // The program gets its own session: the door's terminal signals never reach it.
  out.started =
      startHostProgram(argv, directory, ChildStdio{io.slave.get(), io.outWrite.get(), io.nowhere.get(), true}, pid);
  if (out.started != DosError::kNone) return out;
  // The output pipe ends when the program (and whatever it started) has gone.
  io.outWrite.reset();
  UniqueFd pidFd(pidFdOpen(pid));
  Relay relay(io.master.get(), io.outRead.get(), line);

  std::optional<int> status;
  Clock::time_point endedAt;
  while (!(status && relay.outputEnded())) {
    bool moved = relay.step();
    if (!relay.carrier()) {
      out.hungUp = true;
      break;
    }
    if (!status) {
      if (options.deadline && Clock::now() >= *options.deadline) {
        out.timedOut = true;
        break;
      }
      status = pollHostProgram(pid);
      if (status) {
        endedAt = Clock::now();
        relay.programGone_ = true;
        pidFd.reset();
      }
    } else if (Clock::now() - endedAt > kDrainLimit) {
      break;
    }
    if (moved || (status && relay.outputEnded())) continue;
    milliseconds limit = kLongestPoll;
    if (options.deadline && !status) limit = std::min(limit, until(*options.deadline));
    relay.wait(limit, pidFd.get());
  }

  if (!status) {
    out.exitCode = exitCodeOf(stopHostProgram(pid, options.stopGap));
    if (out.exitCode == 0) out.exitCode = 1;
    return out;
  }
  out.exitCode = exitCodeOf(*status);
  // Everything the program wrote is with the line now: let it leave, so the caller's receiver
  // gets the end of the session before the program's caller sends anything else.
  while (!out.hungUp && !relay.lineDrained() && Clock::now() - endedAt < kDrainLimit) {
    if (!relay.carrier()) break;
    if (!relay.step()) relay.wait(kLongestPoll, -1);
  }
  return out;
}

}  // namespace vpc
