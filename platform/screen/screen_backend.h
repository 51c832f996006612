#pragma once
// Where the virtual screen is shown and where operator keys come from. The screen itself keeps the
// cells; a backend only presents them and gathers keys.
#include <poll.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/cell_grid.h"
#include "platform/screen/screen_types.h"

namespace vpc {

// One field of a form the operator fills in, in cells relative to the form's area.
struct FormField {
  std::string name;
  int column = 0, row = 0, width = 1;
  bool button = false;    // ends the form when chosen
  bool editable = false;  // text the operator may change
  std::string value;      // code page 437 bytes; what the operator typed on return
};

struct FormRequest {
  CellRect area;  // the window's inside, in screen cells
  std::vector<FormField> fields;
  // Keys the operator typed before the form came up, and keys that reach the screen while it waits
  // (`idle` adds them): the form takes these before the terminal's own.
  std::deque<KeyEvent> typedAhead;
};

enum class FormEnd : uint8_t { kEscape = 1, kButton = 2 };

struct FormOutcome {
  FormEnd end = FormEnd::kEscape;
  int button = -1;  // index into fields of the button that ended the form
};

// Runs a form with the terminal's own form editor. `idle` is called whenever no key is waiting so
// the machine goes on (interrupts, sleeping in poll).
class FormEditor {
 public:
  virtual ~FormEditor() = default;
  virtual FormOutcome edit(FormRequest& form, const std::function<void()>& idle) = 0;
};

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  virtual const char* name() const = 0;

  // Shows the cells. Called when they changed, at most every minPresentMillis() unless forced.
  virtual void present(const CellGrid& cells, bool force) = 0;
  virtual int minPresentMillis() const { return 0; }

  // Moves the operator keys that have arrived (by machine time `nowMicros`) to `out`.
  virtual void pollKeys(uint64_t nowMicros, std::deque<KeyEvent>& out) = 0;
  // False when no key can ever arrive, so a wait for one would never end.
  virtual bool mayDeliverKeys() const { return true; }
  // Whether an operator is there to answer a question (the device-error box).
  virtual bool hasOperator() const { return false; }

  virtual void collectPollFds(std::vector<pollfd>& /*fds*/) {}
  virtual std::optional<uint64_t> nextEventMicros() const { return std::nullopt; }

  virtual void beep(int /*hz*/, int /*duration*/) {}
  // A child program is about to use the display, and has finished with it.
  virtual void suspendForChild() {}
  virtual void resumeAfterChild() {}

  // The launcher's notes for the operator (not the program's cells): shown beside the screen where
  // the backend has room, the newest last.
  virtual void showOperatorNotes(const std::vector<std::string>& /*notes*/) {}
  // Where the backend reports a problem of its own (a snapshot it cannot write); standard error
  // until set.
  void setProblemReport(std::function<void(const std::string&)> report) { report_ = std::move(report); }

 protected:
  void reportProblem(const std::string& text);

 private:
  std::function<void(const std::string&)> report_;

 public:

  // The backend's own form editor, if it has one.
  virtual FormEditor* formEditor() { return nullptr; }
};

}  // namespace vpc
