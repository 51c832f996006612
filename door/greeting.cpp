/*
 * Sends a form feed, the title and the logo with pauses between, then holds in KeyWait until a key
 * is waiting, the carrier drops or the session is to leave.
 */
#include "door/door_flow.h"
#include "door/session_loop.h"
#include "line/terminal/terminal.h"

namespace mv {

namespace {
constexpr uint8_t kFormFeed = 12;
}  // namespace

void Greeting(Door& door) {
  door.SendCharacter(kFormFeed, kShortDrain);
  door.Send(kTitleBanner, kNoEndCharacter, kLongDrain);
  door.SendLineEnd();
  door.Wait(1000);
  ShowTextScreen(door, "logo.txt");
  door.Wait(3000);
  KeyWait(door);
}

}  // namespace mv
