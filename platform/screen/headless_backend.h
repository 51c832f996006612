#pragma once
// The headless screen: no terminal. It keeps the cells (the screen does) and, when given a path,
// rewrites a snapshot file of them whenever they change, atomically, so an operator can
// `watch cat` it. Operator keys come from a control file (one key name such as F1 or ESC, or
// plain text, per line, appended by the operator) and from SIGUSR1, which presses F1.
#include <chrono>
#include <memory>
#include <string>

#include "platform/screen/operator_signal.h"
#include "platform/screen/screen_backend.h"

namespace vpc {

struct HeadlessOptions {
  std::string snapshotPath;  // empty: no snapshot
  std::string controlPath;   // empty: no control file
  bool operatorSignal = true;
  int snapshotMillis = 200;  // the fastest the snapshot is rewritten
  int controlMillis = 50;    // how often the control file is looked at
};

class HeadlessBackend : public ScreenBackend {
 public:
  explicit HeadlessBackend(HeadlessOptions options);
  ~HeadlessBackend() override;

  const char* name() const override { return "headless"; }
  void present(const CellGrid& cells, bool force) override;
  int minPresentMillis() const override { return options_.snapshotPath.empty() ? 1000 : options_.snapshotMillis; }
  void pollKeys(uint64_t nowMicros, std::deque<KeyEvent>& out) override;
  // Without a control file or the signal no key could ever come.
  bool mayDeliverKeys() const override {
    return !options_.controlPath.empty() || (signal_ && signal_->installed());
  }
  void collectPollFds(std::vector<pollfd>& fds) override;
  // Written below the screen's rows in the snapshot, after a line of dashes.
  void showOperatorNotes(const std::vector<std::string>& notes) override { notes_ = notes; }

  // The snapshot's text: 25 lines of UTF-8, trailing blanks removed.
  static std::string snapshotText(const CellGrid& cells);
  // Turns a control-file line into keys.
  static void keysForLine(std::string_view line, std::deque<KeyEvent>& out);

 private:
  void readControlFile(std::deque<KeyEvent>& out);

  HeadlessOptions options_;
  std::unique_ptr<OperatorSignal> signal_;
  std::vector<std::string> notes_;
  std::string lastSnapshot_;
  bool snapshotFailed_ = false;
  int controlFd_ = -1;
  uint64_t controlOffset_ = 0;
  std::string controlPartial_;
  std::chrono::steady_clock::time_point lastControl_{};
};

}  // namespace vpc
