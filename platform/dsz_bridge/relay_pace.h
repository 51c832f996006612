#pragma once
// How far a relay lets a sender run ahead of the caller's line: the line may hold unsent (its
// buffer and the system's queue behind it) about what it sent in the last second, 4 KB at least
// and 256 KB at most, and the sender's output pipe holds as much (a sender that filled it
// waits). The sender then runs no further ahead of the caller than about two seconds of the
// line's real pace and what is on its way, so its own flow control and time-outs follow the
// caller's pace however slow.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace vpc {

class HostLine;

class RelayPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kLeastHeld = 4096;
  static constexpr size_t kMostHeld = 262144;

  // `pipe`: the read end of the sender's output pipe, which starts at kLeastHeld.
  RelayPace(HostLine& line, int pipe);

  // How much more of the sender's output the line may be given now (at most `chunk`).
  size_t room(size_t chunk);
  // `n` bytes were handed to the line.
  void handed(size_t n) { handed_ += n; }
  // Looks at what the line has sent since: the limit and the pipe follow.
  void update(Clock::time_point now);

 private:
  HostLine& line_;
  int pipe_, pipeBytes_;
  uint64_t handed_ = 0, sent_ = 0;
  size_t limit_ = kLeastHeld;
  std::deque<std::pair<Clock::time_point, uint64_t>> samples_;  // (when, bytes sent by then)
};

}  // namespace vpc
