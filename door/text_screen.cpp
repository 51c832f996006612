#include <string>

#include "door/session_loop.h"
#include "line/dosfile/dosfile.h"
#include "line/terminal/terminal.h"

namespace mv {

void ShowTextScreen(Door& door, std::string_view fileName) {
  std::string path(fileName);
  uint16_t handle = 0;
  uint8_t status = 0;
  OpenFile(door.machine, std::span<const char>(path.c_str(), path.size() + 1), handle, kOpenRead, status);
  if (status != kOpenDone) return;  // no screen to show: the flow goes on without it

  char line[kTextChars + 1] = {};
  uint8_t read = kReadLineDone;
  // A read error ends the screen as the end of the file does, so it cannot loop for ever.
  while (read == kReadLineDone) {
    uint16_t count = 0;
    ReadLine(door.machine, handle, line, read, count);
    if (read != kReadLineDone) break;  // a last line without a line break is not shown
    SerialStatus sent = kSerialDone;
    uint16_t n = 0;
    SendText(door.machine, LinePort(door.session), line, count, 1, '\r', kLongDrain, sent, n);
    door.SendCharacter('\n', kLongDrain);
    if (door.session.pacingMillis > 0) door.Wait(uint32_t(door.session.pacingMillis));
  }
  CloseFile(door.machine, handle, status);
}

}  // namespace mv
