#include "platform/screen/window_stack.h"

#include <algorithm>

#include "platform/screen/cp437.h"

namespace vpc {

namespace {
// The driver keeps a window stack of modest depth; deeper nesting is a program fault.
constexpr size_t kMaxWindows = 32;
}  // namespace

void drawFrame(CellGrid& cells, WindowKind kind, const CellRect& r, uint8_t attr) {
  bool dbl = kind == WindowKind::kWindow;
  uint8_t h = dbl ? kBoxDoubleHorizontal : kBoxSingleHorizontal;
  uint8_t v = dbl ? kBoxDoubleVertical : kBoxSingleVertical;
  for (int x = r.column + 1; x < r.right(); ++x) {
    cells.put(x, r.row, Cell{h, attr});
    cells.put(x, r.bottom(), Cell{h, attr});
  }
  for (int y = r.row + 1; y < r.bottom(); ++y) {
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
  if (outer.width < 2 || outer.height < 2 || stack_.size() >= kMaxWindows) return 0;
  if (outer.right() < 0 || outer.bottom() < 0 || outer.column >= kScreenColumns || outer.row >= kScreenRows)
    return 0;
  stack_.push_back(Saved{outer, cells.copyOut(outer)});
  for (int y = outer.row + 1; y < outer.bottom(); ++y)
    for (int x = outer.column + 1; x < outer.right(); ++x) cells.put(x, y, Cell{' ', attr});
  drawFrame(cells, kind, outer, attr);
  if (kind == WindowKind::kWindow && !title.empty() && outer.width > 2) {
    // Centred in the top edge, cut to fit between the corners.
    int room = outer.width - 2;
    int n = std::min<int>(int(title.size()), room);
    int x = outer.column + 1 + (room - n) / 2;
    for (int i = 0; i < n; ++i) cells.put(x + i, outer.row, Cell{uint8_t(title[size_t(i)]), attr});
  }
  return int(stack_.size());
}

bool WindowStack::close(CellGrid& cells) {
  if (stack_.empty()) return false;
  cells.copyIn(stack_.back().outer, stack_.back().covered);
  stack_.pop_back();
  return true;
}

CellRect WindowStack::inside() const {
  if (stack_.empty()) return CellRect{0, 0, kScreenColumns, kScreenRows};
  const CellRect& o = stack_.back().outer;
  return CellRect{o.column + 1, o.row + 1, o.width - 2, o.height - 2};
}

}  // namespace vpc
