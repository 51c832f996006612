#pragma once
// The door's conversation with the caller once the line is open: text screens, line input, the
// key wait, the status check, the time-left line and the main menu.
#include <string_view>

#include "door/door.h"

namespace mv {

// Operator's key that sends the caller back to the board.
constexpr int16_t kScanF1 = 59;

inline constexpr std::string_view kKeyWaitPrompt = "Type Any Key to continue.";
inline constexpr std::string_view kSysOpMessage = "SysOp needs the system, going back to board!";

// Sends a text file of the current directory line by line, each line paced. A file that cannot
// be opened sends nothing; a read error ends the screen where it happened.
void ShowTextScreen(Door& door, std::string_view fileName);

// Reads one line typed by the caller into the session's input text; ends on Enter, ESC or a
// status check that ends the session.
void LineInput(Door& door);

// Sends the prompt and waits for a key without taking it; also ends when the status check ends
// the session, so a caller who walks away or the operator's F1 still ends the door.
void KeyWait(Door& door);

// Operator's key, carrier and both timers; may set the state to leave.
void StatusCheck(Door& door);

// The minutes left and, with files marked, their count and the estimated transfer time.
void TimeLeftLine(Door& door);

// The menu screen, the time-left line, and the command loop until the session ends.
void MainMenu(Door& door);
// "menu.txt", the time-left line and the location label, as after each sub-flow.
void ShowMenuAgain(Door& door);

}  // namespace mv
