#pragma once
// The local screen of the virtual PC: the resident screen driver's services over an 80 x 25 cell
// screen that stands for the 640 x 400 graphics screen. Every service is a platform service call,
// so each one is a delivery point of the machine; drawing that changes the cells counts as device
// activity, redrawing what is there and looking at an empty keyboard do not (a program polling the
// keyboard is spinning).
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/attachment.h"
#include "platform/machine/far_ptr.h"
#include "platform/screen/cell_grid.h"
#include "platform/screen/screen_backend.h"
#include "platform/screen/screen_types.h"
#include "platform/screen/window_stack.h"

namespace vpc {

class Machine;

// Runs a child program for the child-program service: DOS failure code back (0 = it ran).
using ChildRunner = std::function<uint16_t(std::string_view name, std::string_view tail)>;

// DOS error the child-program service reports when no runner is wired: file not found.
constexpr uint16_t kChildNotFound = 2;

class Screen : public Attachment {
 public:
  Screen(Machine& machine, std::unique_ptr<ScreenBackend> backend);
  ~Screen() override;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // --- start ----------------------------------------------------------------------------------
  // Sets the graphics mode: the screen is cleared, windows and clip reset.
  ScreenInfo startGraphics();
  ScreenInfo info() const { return ScreenInfo{}; }
  bool selectFont(uint8_t number);  // false (font kept) for a number the driver lacks
  uint8_t currentFont() const { return font_; }
  // The attribute text and fills are drawn in (the font's emphasis is added to it).
  void setAttribute(uint8_t attr) { attr_ = attr; }
  uint8_t attribute() const { return attr_; }

  // --- text (character cells unless said) ------------------------------------------------------
  // Lines separated by CR, ended by NUL or the end of the view, inside the box; LF is ignored.
  void textBox(const CellRect& box, std::string_view text);
  void textAt(int column, int row, std::string_view text);
  // Text whose first glyph has its top-left pixel at (x, y).
  void textAtPixel(int x, int y, std::string_view text);
  void repeatChar(int column, int row, uint8_t ch, int count);

  // --- windows --------------------------------------------------------------------------------
  // Returns the window's depth, 0 when refused.
  int openWindow(const CellRect& outer, std::string_view title, uint8_t attr = kAttrWindow);
  int openBox(const CellRect& outer, uint8_t attr = kAttrNormal);
  bool closeWindow();
  size_t windowDepth() const { return windows_.depth(); }
  void clear(const CellRect& r);
  void fill(const CellRect& r, uint8_t ch, uint8_t attr);
  void clearScreen();

  // --- clipping and strips (pixels) -----------------------------------------------------------
  void setClip(const PixelRect& r);
  void resetClip() { clip_ = kWholeScreenPx; }
  PixelRect clip() const { return clip_; }
  // Bytes a strip takes in the driver's planar form: whole bytes of 8 pixels per row and plane.
  static size_t stripBytes(const PixelRect& r);
  // The cells a strip covers, encoded into stripBytes(r) bytes; empty for a rectangle off screen.
  std::vector<uint8_t> saveStrip(const PixelRect& r) const;
  // Puts back what saveStrip gave for the same rectangle; false (nothing drawn) otherwise.
  bool restoreStrip(const PixelRect& r, std::span<const uint8_t> saved);
  // The same through a buffer in the machine's memory (a block the program allocated from DOS).
  void saveStripTo(const PixelRect& r, FarPtr buffer);
  bool restoreStripFrom(const PixelRect& r, FarPtr buffer);

  // --- input, sound, time ---------------------------------------------------------------------
  // The next key event; without `wait` scan 0 when none is there. A wait ends with scan 0 only when
  // no key can ever come (a test screen with an empty queue).
  KeyEvent readKey(bool wait);
  bool keyWaiting();
  void beep(int hz, int duration);
  // Waits on the machine clock; the machine runs (and may sleep) meanwhile.
  void pause(uint32_t millis);

  // --- child programs -------------------------------------------------------------------------
  void setChildRunner(ChildRunner runner) { childRunner_ = std::move(runner); }
  void switchForChild(uint8_t mode);
  void setCommandTail(std::string_view tail) { commandTail_ = std::string(tail); }
  uint16_t runChild(std::string_view name);
  bool displayChanged() const { return displayChanged_; }
  // Back to graphics: the cells are shown again as they were.
  void restoreGraphics();

  // --- program end ----------------------------------------------------------------------------
  // Closes every window, clears the screen and resets clip, font and attribute.
  void resetDisplay();

  // --- inspection -----------------------------------------------------------------------------
  const CellGrid& cells() const { return cells_; }
  std::string rowText(int row) const { return cells_.rowText(row); }
  std::string textAt(int column, int row, int length) const { return cells_.textAt(column, row, length); }
  ScreenBackend& backend() { return *backend_; }
  Machine& machine() { return machine_; }
  // Presents the cells now.
  void flush();
  // The launcher's notes for the operator, shown outside the program's cells.
  void setOperatorNotes(const std::vector<std::string>& notes) {
    backend_->showOperatorNotes(notes);
    dirty_ = true;
  }

  // Attachment.
  bool pump() override;
  void collectPollFds(std::vector<pollfd>& fds) override { backend_->collectPollFds(fds); }
  std::optional<uint64_t> nextEventMicros() const override;

 private:
  // Every write of the drawing services goes through here: the clip rectangle applies.
  void putGlyph(int px, int py, uint8_t ch);
  void drawn();
  void serviceCall();
  void fetchKeys();
  uint8_t drawAttr() const;

  Machine& machine_;
  std::unique_ptr<ScreenBackend> backend_;
  CellGrid cells_;
  WindowStack windows_;
  PixelRect clip_ = kWholeScreenPx;
  uint8_t font_ = 0;
  uint8_t attr_ = kAttrNormal;
  std::deque<KeyEvent> keys_;
  bool dirty_ = true;
  uint64_t drawnChanges_ = 0;  // the cells' change count at the last drawing
  std::chrono::steady_clock::time_point lastPresent_{};
  std::optional<uint64_t> pauseUntil_;
  ChildRunner childRunner_;
  std::string commandTail_;
  bool displayChanged_ = false;
  bool childActive_ = false;
};

}  // namespace vpc
