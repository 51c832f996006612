#include "platform/dsz_bridge/relay_pace.h"

#include <fcntl.h>

#include <algorithm>

#include "platform/host/host_line.h"

namespace vpc {

namespace {
constexpr std::chrono::milliseconds kWindow{1000};
constexpr std::chrono::milliseconds kSampleGap{10};
}  // namespace

RelayPace::RelayPace(HostLine& line, int pipe) : line_(line), pipe_(pipe), pipeBytes_(fcntl(pipe, F_GETPIPE_SZ)) {}

size_t RelayPace::room(size_t chunk) {
  size_t unsent = line_.outputUnsent();
  return unsent >= limit_ ? 0 : std::min(chunk, limit_ - unsent);
}

void RelayPace::update(Clock::time_point now) {
  size_t unsent = line_.outputUnsent();
  // Telnet escapes count in the queue, not in what was handed over: never let it go backwards.
  sent_ = std::max(sent_, handed_ > unsent ? handed_ - unsent : 0);
  // The bytes sent in about the last second (less at first, when less time has passed).
  if (samples_.empty() || now - samples_.back().first >= kSampleGap) samples_.emplace_back(now, sent_);
  while (samples_.size() > 1 && now - samples_[1].first >= kWindow) samples_.pop_front();
  limit_ = std::clamp<uint64_t>(sent_ - samples_.front().second, kLeastHeld, kMostHeld);
  // The pipe follows when the limit is twice or half its size (the system rounds it to pages);
  // a pipe holding more than the new size refuses, and is asked again later.
  if (pipeBytes_ > 0 && (limit_ >= 2 * size_t(pipeBytes_) || 2 * limit_ <= size_t(pipeBytes_))) {
    int set = fcntl(pipe_, F_SETPIPE_SZ, int(limit_));
    if (set > 0) pipeBytes_ = set;
  }
}

}  // namespace vpc
