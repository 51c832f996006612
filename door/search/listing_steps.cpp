#include "door/search/listing_steps.h"

#include "line/terminal/terminal.h"

namespace mv {

namespace {

constexpr int16_t kProgressTurn = 50;
constexpr uint16_t kKeyWaitSeconds = 5;

// The mark at each tenth card of a turn.
char progressMark(int16_t counter) {
  switch (counter) {
    case 10: return '\\';
    case 20: return '-';
    case 30: return '/';
    case 40: return '|';
    default: return 0;
  }
}

}  // namespace

void ProgressIndicator(Door& door) {
  DoorSession& s = door.session;
  if (++s.progressCounter >= kProgressTurn) {
    s.progressCounter = 0;
    return;
  }
  char mark = progressMark(s.progressCounter);
  if (mark == 0) return;
  // Without a drain wait: the mark needs no deadline taken from the clock and no waiting for the
  // line at every tenth card of a search that finds nothing; the next result line's drain wait
  // covers it. The mark and the carriage return, each followed by a NUL, in one driver call.
  SerialStatus status = kSerialDone;
  SendTwoBytesTwice(door.machine, LinePort(s), uint8_t(mark), '\r', status);
}

void KeyPoll(Door& door) {
  DoorSession& s = door.session;
  if (door.Waiting() == 0) return;
  door.RestartInactivity();
  uint16_t key = 0;
  SerialStatus status = kSerialDone;
  ReceiveChar(door.machine, LinePort(s), key, kKeyWaitSeconds, status);
  s.keyCode = int16_t(key);
}

}  // namespace mv
