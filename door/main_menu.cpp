#include "door/download/download.h"
#include "door/search/searches.h"
#include "door/session_loop.h"
#include "door/status_panel.h"
#include "line/terminal/terminal.h"
#include "line/text/text_columns.h"

namespace mv {

namespace {

constexpr uint16_t kMenuKeyWaitSeconds = 5;
constexpr uint32_t kAfterScreenMillis = 3000;

// "h" and "i": a text screen, a pause, the key wait, the menu again.
void showAndReturn(Door& door, std::string_view screenFile) {
  ShowTextScreen(door, screenFile);
  door.Wait(kAfterScreenMillis);
  KeyWait(door);
  ShowMenuAgain(door);
}

void command(Door& door, char key) {
  switch (key) {
    case 'r':
      SetState(door.session, kStateLeave);
      break;
    case 'h':
      showAndReturn(door, "help.txt");
      break;
    case 'i':
      showAndReturn(door, "info.txt");
      break;
    case 't':
      TextSearch(door);
      break;
    case 'c':
      CategorySearch(door);
      break;
    case 'f':
      FileNameSearch(door);
      break;
    case 'd':
      Download(door);
      break;
    default:
      // Every other key is ignored without a message.
      break;
  }
}

}  // namespace

void ShowMenuAgain(Door& door) {
  ShowTextScreen(door, "menu.txt");
  TimeLeftLine(door);
  ClearLocationArea(door);
  ShowUserLocation(door);
}

void MainMenu(Door& door) {
  DoorSession& s = door.session;
  ShowTextScreen(door, "menu.txt");
  s.keyCode = 0;
  TimeLeftLine(door);
  s.nextMarkSlot = 1;
  ClearLocationArea(door);
  ShowUserLocation(door);

  while (s.state < kMainMenuRunsBelow) {
    ShowLocation(door, kLocationMainMenu);
    // Only a character from the caller is a command. An operator's key other than F1 restarts
    // the inactivity timer and nothing else: read from an empty line it would repeat the
    // caller's last command.
    uint16_t waiting = door.Waiting();
    if (waiting > 0 || s.localScan != 0) {
      door.RestartInactivity();
      if (waiting > 0) {
        SerialStatus status = kSerialDone;
        ReceiveChar(door.machine, LinePort(s), s.lastMenuChar, kMenuKeyWaitSeconds, status);
        char key[kTextChars + 1] = {};
        SetCharAt(key, 1, char(s.lastMenuChar));
        LowerCase(key, key);
        command(door, key[0]);
      }
    }
    StatusCheck(door);
  }
}

}  // namespace mv
