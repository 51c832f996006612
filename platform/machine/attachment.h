#pragma once
// Something the machine drives besides its port bus: timed devices (the tick generator, a paced
// UART) and host I/O (caller lines). The machine calls these at its delivery points and uses them
// to decide how long it may sleep when the program is only spinning.
#include <poll.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vpc {

class Attachment {
 public:
  virtual ~Attachment() = default;

  // Every delivery point, with the machine clock's time. Cheap; no system calls.
  virtual void update(uint64_t /*nowMicros*/) {}

  // Host I/O without blocking. Called at most once per pump interval and after every wake-up.
  // Returns true when bytes moved or a line changed state.
  virtual bool pump() { return false; }

  // The descriptors (and events) worth waking up for while the machine is idle.
  virtual void collectPollFds(std::vector<pollfd>& /*fds*/) {}

  // Machine-clock time of the next thing that happens by itself (a tick, a scheduled byte).
  virtual std::optional<uint64_t> nextEventMicros() const { return std::nullopt; }
  // The same for a machine asleep until what its program said it waits for (Machine::wakeAt):
  // an attachment whose events only count once the program looks (the clock tick) may put its
  // next one off till then.
  virtual std::optional<uint64_t> nextEventWhenIdle() const { return nextEventMicros(); }
};

}  // namespace vpc
