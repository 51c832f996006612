#pragma once
// Operator keys without a console: SIGUSR1 (kill -USR1 <pid>) presses F1, and a program may have
// more signals press a key of its choice (a catalog tool takes SIGINT and SIGTERM as Escape). The
// handler writes which signal came to a self-pipe, so a machine sleeping in poll(2) wakes at once.
// One process-wide installation, shared by every screen that asks for it and undone when the last
// one goes.
#include <poll.h>

#include <csignal>
#include <deque>
#include <vector>

#include "platform/screen/screen_types.h"

namespace vpc {

constexpr int kOperatorF1Signal = SIGUSR1;

class OperatorSignal {
 public:
  // A program may have more signals press F1 (a door takes SIGTERM as the operator's F1, so it
  // still ends in order), or another key. Only before the first installation; a signal named again
  // takes the later key.
  static void alsoOn(int signal);
  static void alsoOn(int signal, KeyEvent key);

  OperatorSignal();
  ~OperatorSignal();
  OperatorSignal(const OperatorSignal&) = delete;
  OperatorSignal& operator=(const OperatorSignal&) = delete;

  bool installed() const { return installed_; }
  // Presses of the signals since the last call.
  int takePresses();
  // The keys the signals pressed since the last call, in the order they came.
  void takeKeys(std::deque<KeyEvent>& out);
  void collectPollFds(std::vector<pollfd>& fds) const;

 private:
  bool installed_ = false;
};

}  // namespace vpc
