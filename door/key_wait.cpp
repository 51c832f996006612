#include "door/session_loop.h"
#include "line/terminal/terminal.h"

namespace mv {

void KeyWait(Door& door) {
  door.Send(kKeyWaitPrompt, kNoEndCharacter, kLongDrain);
  FlushInput(door.machine, LinePort(door.session));
  // The key is left waiting: the loop that reads next takes it as its own input.
  while (door.Waiting() == 0 && door.Carrier()) {
    StatusCheck(door);
    if (door.session.state == kStateLeave) break;
  }
}

}  // namespace mv
