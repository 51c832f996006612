/*
 * Turns calls made with 16-bit values and NUL-terminated texts into calls on the one vpc::Screen
 * given at construction. Cell arguments travel as column, row, width and height, pixel arguments
 * as left, top, right and bottom edges, and results are narrowed into the caller's variables. The
 * adapter keeps nothing but its reference, so font, clipping, attribute and open windows belong to
 * the screen, which must outlive the adapter.
 */
#include "line/screen/screen_adapter.h"

#include <string>

namespace mv {

namespace {
// A null text counts as an empty one, so the screen is never handed a null pointer.
const char* orEmpty(const char* s) { return s ? s : ""; }
vpc::PixelRect pixels(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  return vpc::PixelRect{left, top, right, bottom};
}
}  // namespace

void ScreenAdapter::SetGraphicsMode() { screen_.startGraphics(); }

void ScreenAdapter::GetScreenSize(int16_t& widthPx, int16_t& heightPx, int16_t& columns, int16_t& rows,
                                  int16_t& bitPlanes) {
  vpc::ScreenInfo i = screen_.info();
  widthPx = int16_t(i.widthPx);
  heightPx = int16_t(i.heightPx);
  columns = int16_t(i.columns);
  rows = int16_t(i.rows);
  bitPlanes = int16_t(i.bitPlanes);
}

void ScreenAdapter::SelectFont(std::span<const uint8_t> fontRecord) {
  if (auto n = vpc::fontNumberOf(fontRecord)) screen_.selectFont(*n);
}

void ScreenAdapter::SelectFontNumber(uint8_t number) { screen_.selectFont(number); }

void ScreenAdapter::GetCurrentFont(uint8_t& number) { number = screen_.currentFont(); }

vpc::FontRecord ScreenAdapter::FontRecordFor(const char* name) { return vpc::fontRecord(orEmpty(name)); }

void ScreenAdapter::DrawTextBox(int16_t column, int16_t row, int16_t width, int16_t height, const char* text) {
  screen_.textBox(vpc::CellRect{column, row, width, height}, orEmpty(text));
}

void ScreenAdapter::DrawText(int16_t column, int16_t row, const char* text) {
  screen_.textAt(column, row, orEmpty(text));
}

void ScreenAdapter::DrawTextAtPixel(int16_t x, int16_t y, const char* text) {
  screen_.textAtPixel(x, y, orEmpty(text));
}

void ScreenAdapter::RepeatChar(int16_t column, int16_t row, uint8_t ch, int16_t count) {
  screen_.repeatChar(column, row, ch, count);
}

void ScreenAdapter::SetTextAttribute(uint8_t attr) { screen_.setAttribute(attr); }

void ScreenAdapter::OpenWindow(int16_t column, int16_t row, int16_t width, int16_t height, const char* title,
                               int16_t& status) {
  status = int16_t(screen_.openWindow(vpc::CellRect{column, row, width, height}, orEmpty(title)));
}

void ScreenAdapter::CloseWindow() { screen_.closeWindow(); }

void ScreenAdapter::OpenBox(int16_t column, int16_t row, int16_t width, int16_t height, int16_t& status) {
  status = int16_t(screen_.openBox(vpc::CellRect{column, row, width, height}));
}

// Boxes and windows are closed by the same screen call, so CloseBox and CloseWindow are
// interchangeable; nothing here checks which kind was opened.
void ScreenAdapter::CloseBox() { screen_.closeWindow(); }

void ScreenAdapter::ClearRegion(int16_t column, int16_t row, int16_t width, int16_t height) {
  screen_.clear(vpc::CellRect{column, row, width, height});
}

void ScreenAdapter::FillRegion(int16_t column, int16_t row, int16_t width, int16_t height, uint8_t ch,
                               uint8_t attr) {
  screen_.fill(vpc::CellRect{column, row, width, height}, ch, attr);
}

void ScreenAdapter::SetClipRect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  screen_.setClip(pixels(left, top, right, bottom));
}

void ScreenAdapter::ResetClipRect() { screen_.resetClip(); }

void ScreenAdapter::GetStripSize(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t& bytes) {
  // Only the low 16 bits are kept, so the answer is the true size for strips below 65536 bytes.
  bytes = uint16_t(vpc::Screen::stripBytes(pixels(left, top, right, bottom)));
}

// No length goes with the buffer: the caller must provide room for the whole strip, as
// GetStripSize gives it for the same edges.
void ScreenAdapter::SaveStrip(int16_t left, int16_t top, int16_t right, int16_t bottom, vpc::FarPtr buffer) {
  screen_.saveStripTo(pixels(left, top, right, bottom), buffer);
}

void ScreenAdapter::RestoreStrip(int16_t left, int16_t top, int16_t right, int16_t bottom, vpc::FarPtr buffer) {
  screen_.restoreStripFrom(pixels(left, top, right, bottom), buffer);
}

void ScreenAdapter::ReadKeyEvent(int16_t wait, int16_t& scan, int16_t& ch) {
  vpc::KeyEvent k = screen_.readKey(wait != 0);
  scan = k.scan;
  ch = k.ch;
}

void ScreenAdapter::Beep(int16_t hz, int16_t duration) { screen_.beep(hz, duration); }

void ScreenAdapter::Pause(uint16_t millis) { screen_.pause(millis); }

// The mode goes to the driver unchanged, while RunProgram subtracts 1 first: its mode 2 is mode 1
// here.
void ScreenAdapter::SwitchDisplay(int16_t mode) { screen_.switchForChild(uint8_t(mode)); }

// The text is passed whole up to its NUL; unlike RunProgram, nothing cuts it at a control
// character, and an empty tail is passed on too.
void ScreenAdapter::SetCommandTail(const char* tail) { screen_.setCommandTail(orEmpty(tail)); }

// RunProgram shows the order of a full run: switch the display, set the tail, run the child, then
// restore graphics if the display changed.
void ScreenAdapter::RunChildProgram(const char* name, int16_t& failure) {
  failure = int16_t(screen_.runChild(orEmpty(name)));
}

void ScreenAdapter::DisplayChanged(int16_t& changed) { changed = screen_.displayChanged() ? 1 : 0; }

void ScreenAdapter::RestoreGraphics() { screen_.restoreGraphics(); }

}  // namespace mv
