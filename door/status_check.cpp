/*
 * Checks the operator's key, the carrier and both timers in one pass, and any of them can end the
 * session.
 */
#include "door/session_loop.h"
#include "line/clock/countdown_timers.h"
#include "line/terminal/terminal.h"

namespace mv {

void StatusCheck(Door& door) {
  DoorSession& s = door.session;
  int16_t scan = 0, ch = 0;
  door.screen.ReadKeyEvent(0, scan, ch);
  s.localScan = scan;

  bool carrier = door.Carrier();
  uint32_t timeLeft = 0, idle = 0;
  ReadTwoTimers(door.timers, kTimeLeftTimer, timeLeft, kInactivityTimer, idle);
  // TimeLeftLine tests this copy for its bell before reading the timer again.
  s.timeLeftTicks = int32_t(timeLeft);
  if (!carrier || timeLeft == 0 || idle == 0) SetState(s, kStateLeave);

  if (s.localScan == kScanF1) {
    door.Send(kSysOpMessage, kNoEndCharacter, kLongDrain);
    SetState(s, kStateLeave);
  }
}

}  // namespace mv
