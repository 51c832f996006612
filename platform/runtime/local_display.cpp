/*
 * Makes each region it is given the current one, asks the frames for its cells, and draws or
 * clears only if there are any.
 */
#include "platform/runtime/local_display.h"

#include <string>

namespace vpc {

void LocalDisplay::showText(const DesignRegion& r, std::string_view text) {
  setRegion(r);
  // The length 2 is needed: without it the search set would end before its NUL.
  size_t end = text.find_first_of(std::string_view("\r\0", 2));
  if (end != std::string_view::npos) text = text.substr(0, end);
  CellRect cells = regionCells();
  if (cells.empty()) return;
  PixelRect saved = screen_.clip();
  screen_.setClip(pixelsOf(cells));
  screen_.textAt(cells.column, cells.row, text);
  screen_.setClip(saved);
}

void LocalDisplay::showValue(const DesignRegion& r, int32_t value) { showText(r, std::to_string(value)); }

void LocalDisplay::clearRegion(const DesignRegion& r) {
  setRegion(r);
  CellRect cells = regionCells();
  if (!cells.empty()) screen_.clear(cells);
}

}  // namespace vpc
