#include "platform/dsz_bridge/pty_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/child_program.h"
#include "platform/dsz_bridge/relay_pace.h"
#include "platform/host/host_line.h"
#include "platform/host/unique_fd.h"

namespace vpc {

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The most the relay reads from the program at once.
constexpr size_t kChunk = 65536;
// The longest poll: the line may change state without its descriptors saying so (SIGHUP).
constexpr milliseconds kLongestPoll{50};
// While the line's system queue is full nothing wakes the relay when it shrinks: it looks again
// after 1 ms, and after twice as long each time the queue is still full (at most kLongestPoll).
constexpr milliseconds kFirstQueuePoll{1};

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
    fcntl(p[0], F_SETPIPE_SZ, int(RelayPace::kLeastHeld));  // before the program can fill it
    nowhere.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    return nowhere.valid();
  }
};

// Both directions between the program and the line, with their pending bytes.
class Relay {
 public:
  Relay(int toProgram, int fromProgram, HostLine& line)
      : input_(toProgram), output_(fromProgram), line_(line), pace_(line, fromProgram) {}

  // Moves what can move without blocking; true when anything moved.
  bool step() {
    bool moved = line_.pump();
    moved |= callerToProgram();
    moved |= programToCaller();
    moved |= line_.pump();
    pace_.update(Clock::now());
    return moved;
  }

  bool carrier() { return line_.modemLines().dcd; }
  // The program's output has ended and all of it has left the line: the host holds none of it
  // (on a TCP line, what is sent and awaits its acknowledgement has left).
  bool delivered() {
    return outputEnded_ && !outputPending() && line_.outputDrained() && line_.outputUnsent() == 0;
  }
  void programGone() { programGone_ = true; }

  // Waits for the program, the line or `extra` (a process descriptor), at most `limit`.
  void wait(milliseconds limit, int extra) {
    fds_.clear();
    if (!toProgram_.empty()) fds_.push_back(pollfd{input_, POLLOUT, 0});
    bool mayRead = !outputPending() && !outputEnded_;
    if (mayRead && pace_.room(kChunk) > 0) fds_.push_back(pollfd{output_, POLLIN, 0});
    else if (mayRead) {
      limit = std::min(limit, queuePoll_);
      queuePoll_ = std::min(2 * queuePoll_, kLongestPoll);
    }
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
      while (outputPending()) {
        size_t took = line_.transmitBytes(fromProgram_.data() + sent_, fromProgram_.size() - sent_);
        if (took == 0) break;
        sent_ += took;
        pace_.handed(took);
        moved = true;
      }
      if (outputPending() || outputEnded_) return moved;
      size_t room = pace_.room(kChunk);
      if (room == 0) return moved;
      queuePoll_ = kFirstQueuePoll;
      fromProgram_.resize(room);
      ssize_t r = read(output_, fromProgram_.data(), room);
      fromProgram_.resize(r > 0 ? size_t(r) : 0);
      sent_ = 0;
      if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN)) outputEnded_ = true;
      if (r <= 0) return moved || outputEnded_;
      moved = true;
    }
  }

  int input_, output_;
  HostLine& line_;
  std::vector<uint8_t> fromProgram_;
  size_t sent_ = 0;
  bool outputEnded_ = false;
  bool programGone_ = false;
  std::vector<uint8_t> toProgram_;
  std::vector<pollfd> fds_;
  RelayPace pace_;
  milliseconds queuePoll_ = kFirstQueuePoll;
};

milliseconds until(Clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(t - Clock::now()) + milliseconds(1);
}

// Running: the program runs and its output is relayed. Draining: it has ended and its last
// output is on its way to the caller. Done: how is in RelayEnd.
enum class RelayState { kRunning, kDraining, kDone };
enum class RelayEnd { kDelivered, kHungUp, kTimedOut, kUndelivered };

// The one place the outcome is decided: the program's 0 counts only when everything it wrote
// reached the caller's line.
void settle(RelayOutcome& out, RelayEnd end, std::optional<int> status, pid_t pid, milliseconds stopGap) {
  out.hungUp = end == RelayEnd::kHungUp;
  out.timedOut = end == RelayEnd::kTimedOut;
  out.undelivered = end == RelayEnd::kUndelivered;
  if (!status) status = stopHostProgram(pid, stopGap);
  out.exitCode = exitCodeOf(*status);
  if (end != RelayEnd::kDelivered && out.exitCode == 0) out.exitCode = 1;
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

  RelayState state = RelayState::kRunning;
  RelayEnd end = RelayEnd::kDelivered;
  std::optional<int> status;
  Clock::time_point endedAt;
  milliseconds drainPoll{1};
  auto finish = [&](RelayEnd how) {
    end = how;
    state = RelayState::kDone;
  };
  while (state != RelayState::kDone) {
    bool moved = relay.step();
    if (!relay.carrier()) {
      finish(RelayEnd::kHungUp);
    } else if (state == RelayState::kRunning) {
      if (options.deadline && Clock::now() >= *options.deadline) {
        finish(RelayEnd::kTimedOut);
      } else if ((status = pollHostProgram(pid))) {
        endedAt = Clock::now();
        relay.programGone();
        pidFd.reset();
        state = RelayState::kDraining;
        moved = true;
      }
    } else if (relay.delivered()) {
      // One more look at the line: a caller who left meanwhile may have taken the queue along.
      relay.step();
      finish(relay.carrier() ? RelayEnd::kDelivered : RelayEnd::kHungUp);
    } else if (Clock::now() - endedAt > options.drainLimit) {
      finish(RelayEnd::kUndelivered);
    }
    if (moved || state == RelayState::kDone) continue;
    milliseconds limit = kLongestPoll;
    if (options.deadline && state == RelayState::kRunning) limit = std::min(limit, until(*options.deadline));
    // Draining, the last bytes' acknowledgement wakes nothing: look soon, then less often.
    if (state == RelayState::kDraining) {
      limit = std::min(limit, drainPoll);
      drainPoll = std::min(2 * drainPoll, kLongestPoll);
    }
    relay.wait(limit, pidFd.get());
  }
  settle(out, end, status, pid, options.stopGap);
  return out;
}

}  // namespace vpc
