#pragma once
// One run of the door: the machine it runs on, the run time and screen driver, the serial driver
// and countdown timers it installs, the card store and index engine it reads the catalog with,
// the caller record, the session values and the working cards. Every flow of the door takes it.
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/card_store.h"
#include "line/screen/screen_adapter.h"
#include "door/session/call_info.h"
#include "door/session/door_cards.h"
#include "door/session/door_session.h"
#include "index/index_engine.h"
#include "line/clock/countdown_timers.h"
#include "line/serial/serial_driver.h"
#include "platform/runtime/run_time.h"

namespace vpc {
class Dos;
class Machine;
class Screen;
}  // namespace vpc

namespace mv {

// Drain waits of the door's sends, in seconds.
constexpr uint16_t kShortDrain = 3;
constexpr uint16_t kLongDrain = 5;

class Door {
 public:
  Door(vpc::Machine& machine, vpc::Dos& dos, vpc::Screen& screen);
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  vpc::Machine& machine;
  vpc::Dos& dos;
  vpc::RunTime runTime;
  ScreenAdapter screen;
  SerialDriver serial;
  CountdownTimers timers;
  CardStore store;
  IndexEngine engine;
  CallInfo caller;
  DoorSession session;
  DoorCards cards;
  // The place the operator's location field shows; empty after it was cleared.
  std::string locationShown;

  // --- the line, on the session's port -------------------------------------------------------
  // A message sent whole with an end character (13 or kNoEndCharacter) and a drain wait.
  void Send(std::string_view text, uint16_t endCharacter, uint16_t drainSeconds);
  void SendCharacter(uint8_t c, uint16_t drainSeconds);
  // CR and LF, each followed by a NUL byte.
  void SendLineEnd();
  uint16_t Waiting();
  bool Carrier();

  // --- time ---------------------------------------------------------------------------------
  // A pause for the caller to read. It ends early once the carrier is gone: there is nobody to
  // read, and a lost caller ends the door at once wherever it was.
  void Wait(uint32_t millis);
  // The inactivity timer starts its five minutes again.
  void RestartInactivity();
};

}  // namespace mv
