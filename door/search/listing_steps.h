#pragma once
// The steps every turn of a listing takes besides its result: the turning progress mark and the
// poll for a key the caller typed meanwhile.
#include "door/door.h"

namespace mv {

// Once per card read: every tenth card the mark in the first column turns (\ - / |), each
// character followed by a NUL and then a carriage return sent the same way.
void ProgressIndicator(Door& door);

// Takes one waiting character, if any, as the key code (ESC ends a listing), without echo.
void KeyPoll(Door& door);

}  // namespace mv
