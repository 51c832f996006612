#pragma once
// The screen driver as the programs call it: drawing, fonts, windows, clipping, strips, keys,
// sound and the child-program services, with the kit's calling habits (16-bit values, texts as
// NUL-terminated buffers, results through the caller's variables).
#include <cstdint>
#include <span>

#include "platform/machine/far_ptr.h"
#include "platform/screen/fonts.h"
#include "platform/screen/screen.h"

namespace mv {

class ScreenAdapter {
 public:
  explicit ScreenAdapter(vpc::Screen& screen) : screen_(screen) {}
  vpc::Screen& screen() { return screen_; }

  // --- start ----------------------------------------------------------------------------------
  void SetGraphicsMode();
  void GetScreenSize(int16_t& widthPx, int16_t& heightPx, int16_t& columns, int16_t& rows, int16_t& bitPlanes);
  // Selects the font a font record names (its byte at offset 19); a short record changes nothing.
  void SelectFont(std::span<const uint8_t> fontRecord);
  void SelectFontNumber(uint8_t number);
  void GetCurrentFont(uint8_t& number);
  // The record of a font by name ("Helv Normal 8", ...).
  static vpc::FontRecord FontRecordFor(const char* name);

  // --- text (character cells) -----------------------------------------------------------------
  void DrawTextBox(int16_t column, int16_t row, int16_t width, int16_t height, const char* text);
  void DrawText(int16_t column, int16_t row, const char* text);
  void DrawTextAtPixel(int16_t x, int16_t y, const char* text);
  void RepeatChar(int16_t column, int16_t row, uint8_t ch, int16_t count);
  void SetTextAttribute(uint8_t attr);

  // --- windows --------------------------------------------------------------------------------
  // status: the window's depth, 0 when refused.
  void OpenWindow(int16_t column, int16_t row, int16_t width, int16_t height, const char* title, int16_t& status);
  void CloseWindow();
  void OpenBox(int16_t column, int16_t row, int16_t width, int16_t height, int16_t& status);
  void CloseBox();
  void ClearRegion(int16_t column, int16_t row, int16_t width, int16_t height);
  void FillRegion(int16_t column, int16_t row, int16_t width, int16_t height, uint8_t ch, uint8_t attr);

  // --- clipping and strips (pixels, inclusive edges) ------------------------------------------
  void SetClipRect(int16_t left, int16_t top, int16_t right, int16_t bottom);
  void ResetClipRect();
  void GetStripSize(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t& bytes);
  void SaveStrip(int16_t left, int16_t top, int16_t right, int16_t bottom, vpc::FarPtr buffer);
  void RestoreStrip(int16_t left, int16_t top, int16_t right, int16_t bottom, vpc::FarPtr buffer);

  // --- input, sound, time ---------------------------------------------------------------------
  // scan 0 when no key is there (and `wait` is 0).
  void ReadKeyEvent(int16_t wait, int16_t& scan, int16_t& ch);
  // Duration in clock ticks of 1/18.2 second; the tone plays on by itself.
  void Beep(int16_t hz, int16_t duration);
  void Pause(uint16_t millis);

  // --- child programs -------------------------------------------------------------------------
  void SwitchDisplay(int16_t mode);
  void SetCommandTail(const char* tail);
  // failure: the DOS error of the run, 0 when the program ran.
  void RunChildProgram(const char* name, int16_t& failure);
  void DisplayChanged(int16_t& changed);
  void RestoreGraphics();

 private:
  vpc::Screen& screen_;
};

}  // namespace mv
