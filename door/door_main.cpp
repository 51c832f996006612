// The door's main routine: every start step, the session, and every end step, in order.
#include <array>

#include "door/door_flow.h"
#include "door/session/line_settings.h"
#include "door/session_log.h"
#include "door/session_loop.h"
#include "door/status_panel.h"
#include "line/clock/countdown_timers.h"
#include "line/clock/date_text.h"
#include "line/serial/serial_calls.h"

namespace mv {

namespace {

constexpr uint16_t kDateStyleSlashes = 2;
constexpr uint16_t kDateOrderMonthFirstShortYear = 2;

// The text array starts zeroed, so today becomes an empty string should FormatDate write nothing.
void makeToday(Door& door) {
  uint8_t weekday = 0, month = 0, day = 0;
  uint16_t year = 0;
  GetDate(door.machine, weekday, month, day, year);
  std::array<char, kDateTextSize> text{};
  uint8_t status = 0;
  FormatDate(day, month, year, kDateStyleSlashes, kDateOrderMonthFirstShortYear, text, status);
  door.session.today = text.data();
}

}  // namespace

// The steps run in a straight line with no early return, so once MainMenu comes back the end steps
// follow, however the session ended.
int DoorMain(Door& door) {
  DoorSession& s = door.session;
  door.screen.SetGraphicsMode();
  ReadDoorConfiguration(door);
  ReadDropFile(door);
  makeToday(door);
  AppendLogLine(door, EntryLogLine(door));
  // Works from the caller record, so it has to come after ReadDropFile; InitPort below needs the
  // port, speed and framing values in the session.
  DeriveLineSettings(door.caller, s);
  DrawStatusPanel(door);

  InstallTimers(door.timers);
  // A negative time left is set to 0 first: cast as it is, -1 would become 4294967295 ticks.
  SetTimer(door.timers, kTimeLeftTimer, uint32_t(s.timeLeftTicks < 0 ? 0 : s.timeLeftTicks));
  SetTimer(door.timers, kInactivityTimer, kInactivityTicks);

  InstallSerialDriver(door.serial);
  InitPort(door.machine, uint16_t(s.port), uint16_t(s.speedCode), uint16_t(s.parity), uint16_t(s.dataBits),
           uint16_t(s.stopBits));
  // Wait checks the carrier through the serial calls, so it comes after the driver is installed
  // and the port is set up.
  door.Wait(1000);
  StatusCheck(door);
  Greeting(door);
  MainMenu(door);

  RemoveTimers(door.timers);
  ShowTextScreen(door, "goodbye.txt");
  AppendLogLine(door, kLogSeparator);
  // Good downloads add to the session's counts while the menu runs, so the totals are written
  // after it.
  WriteTotals(door);
  // Only now: the goodbye screen went out through the driver.
  RemoveSerialDriver(door.machine);
  return door.runTime.end().finish();
}

}  // namespace mv
