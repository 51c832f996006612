#pragma once
// Showing texts and values at design-grid regions of the local screen. A text is drawn from the
// region's top-left corner up to its carriage return (or NUL), cut at the region's edges, over
// what was there: a shorter text covers a longer one only with trailing blanks of its own.
#include <cstdint>
#include <string_view>

#include "platform/runtime/design_grid.h"
#include "platform/screen/screen.h"

namespace vpc {

class LocalDisplay {
 public:
  explicit LocalDisplay(Screen& screen) : screen_(screen) {}

  AnchorFrames& frames() { return frames_; }
  void pushFrame(const CellRect& frame) { frames_.push(frame); }
  bool popFrame() { return frames_.pop(); }

  // The current region: where the next text goes, and whose pixel rectangle a program may pass
  // to its own drawing.
  void setRegion(const DesignRegion& r) { region_ = r; }
  const DesignRegion& region() const { return region_; }
  CellRect regionCells() const { return frames_.cellsOf(region_); }
  PixelRect regionPixels() const { return frames_.pixelsOf(region_); }

  void showText(const DesignRegion& r, std::string_view text);
  // A long shows as its decimal digits. Other values arrive in their display form as text.
  void showValue(const DesignRegion& r, int32_t value);
  void showValue(const DesignRegion& r, std::string_view displayForm) { showText(r, displayForm); }
  void clearRegion(const DesignRegion& r);

  Screen& screen() { return screen_; }

 private:
  Screen& screen_;
  AnchorFrames frames_;
  DesignRegion region_;
};

}  // namespace vpc
