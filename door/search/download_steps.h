#pragma once
// What the searches hand over to the download flow, which defines these (door/download).
#include "door/door.h"

namespace mv {

// "m" at the page prompt: asks for a result number of the page and marks that display list
// line's file. The page prompt stays open afterwards: the state must be below 5 again when the
// step returns, unless the caller left its line input with ESC (7) or the session ends (10).
void MarkListedFile(Door& door);

// The file name lookup in download mode found the file: the master record holds its card and
// the session's key text the name as the caller typed it. Makes the transfer ready (the bytes to
// charge, the command for the protocol driver, the log line); the lookup ends afterwards.
void PrepareSingleTransfer(Door& door);

}  // namespace mv
