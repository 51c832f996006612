#pragma once
// A short status text on the operator's screen, in a font and a field the caller gives in pixels.
// It never touches the caller's line.
#include <cstdint>
#include <span>

#include "platform/screen/screen.h"

namespace mv {

// Selects the font named by the record's byte at offset 19, clips from the screen's top-left
// corner to (right, bottom), draws the NUL-terminated text with its top-left corner at (x, y) and
// resets the clip rectangle to the whole screen.
void ShowLocalText(vpc::Screen& screen, std::span<const uint8_t> fontRecord, int16_t bottom, int16_t right,
                   int16_t y, int16_t x, const char* text);

}  // namespace mv
