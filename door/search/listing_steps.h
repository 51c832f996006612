#pragma once
// The steps every turn of a listing takes besides its result: the turning progress mark and the
// poll for a key the caller typed meanwhile.
#include <cstdint>

#include "door/door.h"

namespace mv {

// What the listings and the lookup share.
constexpr uint8_t kFormFeed = 12;
constexpr int16_t kKeyEnter = 13;
constexpr int16_t kKeyEscape = 27;
constexpr int16_t kPageFull = 20;        // the line counter after a page's 19th result
constexpr uint16_t kIndexLookup = 0x805; // the index engine's move mode that looks a key up

// Once per card read: every tenth card the mark in the first column turns (\ - / |), each
// character followed by a NUL and then a carriage return sent the same way.
void ProgressIndicator(Door& door);

// Takes one waiting character, if any, as the key code (ESC ends a listing), without echo.
void KeyPoll(Door& door);

}  // namespace mv
