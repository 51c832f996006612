/*
 * Reads the time-left timer, turns its ticks into minutes and sends them to the caller and the
 * operator's panel, then adds the mark list's count and transfer estimate when files are marked.
 */
#include <cmath>
#include <string>

#include "door/session_loop.h"
#include "door/status_panel.h"
#include "line/clock/countdown_timers.h"
#include "line/text/text_numbers.h"
#include "line/terminal/terminal.h"
#include "platform/runtime/values.h"

namespace mv {

namespace {

constexpr uint8_t kBell = 7;

std::string textOf(const char* buffer) { return std::string(vpc::textView(std::span<const char>(buffer, kTextChars + 1))); }

}  // namespace

void TimeLeftLine(Door& door) {
  DoorSession& s = door.session;
  // Tests the ticks stored by an earlier reading, before the timer is read again below.
  if (s.timeLeftTicks < kBellBelowTicks) door.SendCharacter(kBell, kLongDrain);

  uint32_t ticks = 0;
  ReadTimer(door.timers, kTimeLeftTimer, ticks);
  s.timeLeftTicks = int32_t(ticks);
  // For example, 5460 ticks / 60 / 18.2 gives 5 minutes.
  int16_t minutes = vpc::storeInt(double(s.timeLeftTicks) / 60 / kTicksPerSecond);
  char number[kTextChars + 1] = {};
  IntToText(minutes, number, 1, 2, 0);
  std::string line = textOf(number) + " Minutes Left.";
  ShowTimeLeftValue(door, line);
  door.Send(line, kNoEndCharacter, kLongDrain);

  if (s.nextMarkSlot > 1) {
    door.SendLineEnd();
    door.Send(s.markedCountText + " Files marked for download. (10 Max)", kNoEndCharacter, kLongDrain);
    door.SendLineEnd();
    // 240000 bytes at 400 per second take 600 seconds, so 10 minutes; DeriveFromConnectSpeed never
    // leaves a zero rate.
    double estimate = double(s.markedBytes) / double(s.transferRate) / 60;
    char est[kTextChars + 1] = {};
    DoubleToText(estimate, est, 1, 1, 1);
    door.Send("Est. Transmit time=" + textOf(est) + "mins.", kNoEndCharacter, kLongDrain);
  }
}

}  // namespace mv
