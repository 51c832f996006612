#pragma once
// One result of a listing: the numbered line the caller sees, and the page's display list line
// for the same card.
#include <string>

#include "door/door.h"
#include "line/terminal/serial_status.h"

namespace mv {

// The line for the master record's card, numbered with the line counter:
//   columns 1-2 number, 4-15 file name, 17-23 size, 26-33 date, 35-74 the first 40 characters of
//   the description; at least 49 characters (blanks where a field is short).
std::string ResultLine(Door& door);

// Sends the result line and sets display list line [line counter]. A line that does not go out
// within its drain wait ends the session ("fatal error" on the operator's screen). The send status.
SerialStatus SendResultLine(Door& door);

}  // namespace mv
