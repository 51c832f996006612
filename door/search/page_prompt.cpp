/*
 * Holds a listing at the end of a page: it sends the prompt, then polls for one key at a time
 * until the session state reaches the prompt's limit. The listing loops read the outcome from the
 * shared session: key code 27 stops them, and a line counter set back to 1 begins a new page.
 */
#include <array>

#include "door/search/display_list.h"
#include "door/search/download_steps.h"
#include "door/search/listing_steps.h"
#include "door/search/search_panel.h"
#include "door/search/searches.h"
#include "door/session_loop.h"
#include "door/status_panel.h"
#include "line/terminal/terminal.h"
#include "line/text/text_columns.h"

namespace mv {

namespace {

constexpr uint16_t kPageDrainSeconds = 20;

// The next page starts at number 1 on a clear screen.
void continueListing(Door& door) {
  DoorSession& s = door.session;
  s.lineCounter = 1;
  door.SendCharacter(kFormFeed, kShortDrain);
  SetState(s, kStatePageDone);
  ClearPageCards(door);
}

void takeKey(Door& door) {
  DoorSession& s = door.session;
  door.RestartInactivity();
  std::array<char, kTextChars + 1> buffer{};
  SerialStatus status = kSerialDone;
  uint16_t count = 0;
  ReceiveText(door.machine, LinePort(s), buffer, 1, 1, 0, status, count);
  // Lets "C" and "M" work like "c" and "m" in the tests below.
  LowerCase(buffer, buffer);
  uint16_t code = 0;
  GetCharAt(buffer, 1, code);
  s.keyCode = int16_t(code);
  ShowPromptKey(door, char(code));
  if (code == 'm') {
    MarkListedFile(door);
  } else if (code == 'c' || code == kKeyEnter) {
    continueListing(door);
  } else if (code == kKeyEscape) {
    SetState(s, kStatePageDone);
  }
}

}  // namespace

void PagePrompt(Door& door) {
  DoorSession& s = door.session;
  uint16_t pending = 0;
  WaitSendDrained(door.machine, LinePort(s), kPageDrainSeconds, pending);
  // A finished listing arrives with its state past the prompt's limit; back at the start state,
  // the loop below can run.
  SetState(s, kStateStart);
  s.keyText.clear();
  // Cleared so that the listing's ESC test afterwards sees only a key taken here.
  s.keyCode = 0;
  door.SendLineEnd();
  door.Send(kPagePrompt, kNoEndCharacter, kShortDrain);
  ClearLocationArea(door);
  while (s.state < kPagePromptRunsBelow) {
    ShowLocation(door, kLocationPagePrompt);
    uint16_t waiting = door.Waiting();
    ShowPromptWaiting(door, waiting);
    if (waiting > 0) takeKey(door);
    StatusCheck(door);
  }
  ClearLocationArea(door);
}

}  // namespace mv
