#pragma once
// The operator's F1 without a console: SIGUSR1 (kill -USR1 <pid>) presses it. The handler writes
// to a self-pipe, so a machine sleeping in poll(2) wakes at once. One process-wide installation,
// shared by every screen that asks for it and undone when the last one goes.
#include <poll.h>

#include <csignal>
#include <vector>

namespace vpc {

constexpr int kOperatorF1Signal = SIGUSR1;

class OperatorSignal {
 public:
  // A program may have more signals press F1 (a door takes SIGTERM as the operator's F1, so it
  // still ends in order). Only before the first installation.
  static void alsoOn(int signal);

  OperatorSignal();
  ~OperatorSignal();
  OperatorSignal(const OperatorSignal&) = delete;
  OperatorSignal& operator=(const OperatorSignal&) = delete;

  bool installed() const { return installed_; }
  // Presses of the signal since the last call.
  int takePresses();
  void collectPollFds(std::vector<pollfd>& fds) const;

 private:
  bool installed_ = false;
};

}  // namespace vpc
