#pragma once
// Framed windows and plain boxes over the cells. Each remembers what it covers; closing the top
// one puts that back, so windows nest like the driver's window stack.
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/cell_grid.h"

namespace vpc {

enum class WindowKind : uint8_t {
  kWindow = 1,  // double frame with a title in the top edge
  kBox = 2,     // single frame, no title
};

class WindowStack {
 public:
  // Draws the window over `outer` (frame included) and returns its depth (1 = first window).
  // A rectangle too small for a frame (under 2 x 2) or wholly off the screen is refused: 0.
  int open(CellGrid& cells, WindowKind kind, const CellRect& outer, std::string_view title,
           uint8_t attr);
  // Restores what the top window covered. False when no window is open.
  bool close(CellGrid& cells);
  void closeAll(CellGrid& cells) {
    while (close(cells)) {}
  }

  size_t depth() const { return stack_.size(); }

 private:
  struct Saved {
    CellRect covered;
    std::vector<Cell> saved;
  };
  std::vector<Saved> stack_;
};

// The frame of a rectangle, drawn over the cells (interior left alone).
void drawFrame(CellGrid& cells, WindowKind kind, const CellRect& outer, uint8_t attr);

}  // namespace vpc
