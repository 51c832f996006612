#pragma once
// The operator's console: the virtual screen shown on a terminal through ncurses, F1 and Escape
// (and every other key) read back as key events with their scan codes. When the terminal has more
// rows than the screen, the screen's rows are spread over them and vertical frame strokes are
// carried through the rows in between. Card windows use ncurses' form library.
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/screen_backend.h"

namespace vpc {

struct ConsoleOptions {
  int fd = -1;                     // the operator's terminal; -1 opens /dev/tty
  std::vector<int> callerLineFds;  // descriptors of the caller's line, which the console must not be
  bool operatorSignal = true;      // SIGUSR1 presses F1 here too
};

class NcursesBackend : public ScreenBackend {
 public:
  // Null, with the reason in `why`, when no usable terminal is there.
  static std::unique_ptr<NcursesBackend> open(const ConsoleOptions& options, std::string& why);
  ~NcursesBackend() override;

  const char* name() const override { return "console"; }
  void present(const CellGrid& cells, bool force) override;
  int minPresentMillis() const override { return 20; }
  void pollKeys(uint64_t nowMicros, std::deque<KeyEvent>& out) override;
  bool hasOperator() const override { return true; }
  void collectPollFds(std::vector<pollfd>& fds) override;
  void beep(int hz, int duration) override;
  void suspendForChild() override;
  void resumeAfterChild() override;
  FormEditor* formEditor() override;
  void showOperatorNotes(const std::vector<std::string>& notes) override;

  struct Terminal;  // the curses side, kept out of this header

 private:
  explicit NcursesBackend(std::unique_ptr<Terminal> t);
  std::unique_ptr<Terminal> t_;
};

// Physical terminal row of each of the screen's rows for a terminal of `lines` rows.
std::vector<int> spreadRows(int lines);

}  // namespace vpc
