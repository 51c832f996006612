/*
 * Draws one text inside a temporary clip rectangle, which is dropped again afterwards.
 */
#include "line/terminal/show_local_text.h"

#include "platform/screen/fonts.h"

namespace mv {

void ShowLocalText(vpc::Screen& screen, std::span<const uint8_t> fontRecord, int16_t bottom, int16_t right,
                   int16_t y, int16_t x, const char* text) {
  // Without a font number from the record, the font already selected stays.
  if (auto font = vpc::fontNumberOf(fontRecord)) screen.selectFont(*font);
  screen.setClip(vpc::PixelRect{0, 0, right, bottom});
  screen.textAtPixel(x, y, text ? text : "");
  screen.resetClip();
}

}  // namespace mv
