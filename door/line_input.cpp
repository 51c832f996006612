/*
 * Reads one line from the caller into the session's input, echoing each character. LineInput loops
 * until the state reaches kLineInputRunsBelow: takeOneKey sets the state for Enter and ESC, and
 * StatusCheck gets its turn on every pass. The caller of LineInput has to look at the state to
 * tell the endings apart, since ESC leaves the typed text in input.
 */
#include "door/session_loop.h"
#include "door/status_panel.h"
#include "line/terminal/terminal.h"
#include "line/text/text_columns.h"

namespace mv {

namespace {

enum KeyCode : uint16_t {
  kKeyBackspace = 8,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kFirstPrintable = 32,
  kLastPrintable = 126,
};

void takeOneKey(Door& door) {
  DoorSession& s = door.session;
  // Comes before the key is looked at, so a key that is then ignored still counts as activity.
  door.RestartInactivity();
  char buffer[kTextChars + 1] = {};
  SerialStatus status = kSerialDone;
  uint16_t count = 0;
  ReceiveText(door.machine, LinePort(s), buffer, 1, 1, 0, status, count);
  uint16_t code = 0;
  GetCharAt(buffer, 1, code);
  s.keyCode = int16_t(code);

  // Codes outside this range act only as backspace, Enter or ESC; a tab (9), for one, is dropped
  // without an echo.
  if (code >= kFirstPrintable && code <= kLastPrintable) {
    if (s.input.size() >= kInputChars) return;  // the line is full: nothing more is taken
    s.input.push_back(char(code));
    door.Send(std::string_view(buffer, 1), kNoEndCharacter, kShortDrain);
  } else if (code == kKeyBackspace) {
    // pop_back on an empty string is undefined, so the length is checked first.
    if (!s.input.empty()) s.input.pop_back();
    door.Send("\b", kNoEndCharacter, kShortDrain);
  } else if (code == kKeyEnter) {
    SetState(s, kStateEnter);
    door.SendLineEnd();
    door.Send("Processing " + s.input, kNoEndCharacter, kShortDrain);
    door.Send("\r", kNoEndCharacter, kShortDrain);
    door.SendLineEnd();
  } else if (code == kKeyEscape) {
    SetState(s, kStateEscape);
  }
}

}  // namespace

void LineInput(Door& door) {
  DoorSession& s = door.session;
  FlushInput(door.machine, LinePort(s));
  // An ending state left by an earlier input would keep the loop from running at all.
  SetState(s, kStateStart);
  s.input.clear();
  ClearLocationArea(door);
  while (s.state < kLineInputRunsBelow) {
    ShowLocation(door, kLocationDataEntry);
    if (door.Waiting() > 0 || s.localScan != 0) takeOneKey(door);
    StatusCheck(door);
  }
  s.keyCode = 0;
}

}  // namespace mv
