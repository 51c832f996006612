#pragma once
// What the operator's screen shows of the searches, beside the location display: the state of the
// catalog, a result line that could not be sent, the page prompt's waiting characters and key.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"
#include "line/terminal/serial_status.h"

namespace mv {

// The status of opening the catalog: through the index engine (the file name and category
// searches) or directly (the text search).
void ShowOpenStatus(Door& door, uint8_t status, bool indexed);
// A lookup status other than found.
void ShowLookupStatus(Door& door, uint8_t status);
// The region the file name lookup clears before it opens the catalog.
void ClearLookupArea(Door& door);

// The status of the last result line's send (0, or 20 when it did not go out in time).
void ShowSendStatus(Door& door, SerialStatus status);
void ShowFatalError(Door& door);
// Free DOS memory, at the start of a category search.
void ShowFreeMemory(Door& door);

// The page prompt: the characters waiting, and the key it took.
void ShowPromptWaiting(Door& door, uint16_t count);
void ShowPromptKey(Door& door, char key);

}  // namespace mv
