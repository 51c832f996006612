/*
 * Opens framed windows over a cell grid and takes them away again, last opened first. Opening
 * saves the on-screen cells it will cover, then paints interior, frame and title; closing copies
 * the saved cells back. The grid is passed in on each call and not remembered, so a window must be
 * closed on the grid it was opened on.
 */
#include "platform/screen/window_stack.h"

#include <algorithm>

#include "platform/charset/cp437.h"

namespace vpc {

namespace {
// The driver keeps a window stack of modest depth; deeper nesting is a program fault.
constexpr size_t kMaxWindows = 32;
}  // namespace

void drawFrame(CellGrid& cells, WindowKind kind, const CellRect& r, uint8_t attr) {
  bool dbl = kind == WindowKind::kWindow;
  uint8_t h = dbl ? kBoxDoubleHorizontal : kBoxSingleHorizontal;
  uint8_t v = dbl ? kBoxDoubleVertical : kBoxSingleVertical;
  for (int x = std::max(r.column + 1, 0); x < r.right() && x < kScreenColumns; ++x) {
    cells.put(x, r.row, Cell{h, attr});
    cells.put(x, r.bottom(), Cell{h, attr});
  }
  for (int y = std::max(r.row + 1, 0); y < r.bottom() && y < kScreenRows; ++y) {
    cells.put(r.column, y, Cell{v, attr});
    cells.put(r.right(), y, Cell{v, attr});
  }
  cells.put(r.column, r.row, Cell{uint8_t(dbl ? kBoxDoubleTopLeft : kBoxSingleTopLeft), attr});
  cells.put(r.right(), r.row, Cell{uint8_t(dbl ? kBoxDoubleTopRight : kBoxSingleTopRight), attr});
  cells.put(r.column, r.bottom(), Cell{uint8_t(dbl ? kBoxDoubleBottomLeft : kBoxSingleBottomLeft), attr});
  cells.put(r.right(), r.bottom(), Cell{uint8_t(dbl ? kBoxDoubleBottomRight : kBoxSingleBottomRight), attr});
}

int WindowStack::open(CellGrid& cells, WindowKind kind, const CellRect& outer, std::string_view title,
                      uint8_t attr) {
  // Refusal comes before anything is saved or drawn, so a 0 must not be paired with a close: that
  // would remove the window beneath.
  if (outer.width < 2 || outer.height < 2 || stack_.size() >= kMaxWindows) return 0;
  if (intersect(outer, kWholeScreenCells).empty()) return 0;
  // Only what is on the screen is covered, so only that is kept.
  CellRect covered = intersect(outer, kWholeScreenCells);
  // The copy must precede the fill and frame, or closing would restore the window's own cells.
  stack_.push_back(Saved{covered, cells.copyOut(covered)});
  // A 2-wide or 2-high window has no interior, hence the empty test in the loop.
  CellRect inner = intersect(CellRect{outer.column + 1, outer.row + 1, outer.width - 2, outer.height - 2}, covered);
  for (int y = inner.row; y <= inner.bottom() && !inner.empty(); ++y)
    for (int x = inner.column; x <= inner.right(); ++x) cells.put(x, y, Cell{' ', attr});
  drawFrame(cells, kind, outer, attr);
  if (kind == WindowKind::kWindow && !title.empty() && outer.width > 2) {
    // Centred in the top edge, cut to fit between the corners.
    int room = outer.width - 2;
    int n = std::min<int>(int(title.size()), room);
    // An odd spare cell falls to the right: width 20 and a 5-character title give room 18 and x =
    // column + 7.
    int x = outer.column + 1 + (room - n) / 2;
    for (int i = 0; i < n && x + i < kScreenColumns; ++i) cells.put(x + i, outer.row, Cell{uint8_t(title[size_t(i)]), attr});
  }
  return int(stack_.size());
}

bool WindowStack::close(CellGrid& cells) {
  if (stack_.empty()) return false;
  cells.copyIn(stack_.back().covered, stack_.back().saved);
  stack_.pop_back();
  return true;
}


}  // namespace vpc
