/*
 * Converts design rows and column offsets into screen cells, relative to the frame on top of the
 * stack.
 */
#include "platform/runtime/design_grid.h"

#include <algorithm>

namespace vpc {

namespace {
// A column offset this large marks "to the frame's right edge" in a designLine region.
constexpr int kToRightEdge = 1 << 20;
}  // namespace

DesignRegion designLine(int designRow, int column, int width) {
  DesignRegion r;
  r.topLeft = DesignCorner{designRow, 0, column};
  // The right corner is inclusive: column 5 with width 10 ends at 14.
  r.bottomRight = DesignCorner{designRow, 0, width > 0 ? column + width - 1 : kToRightEdge};
  return r;
}

bool AnchorFrames::pop() {
  if (stack_.empty()) return false;
  stack_.pop_back();
  return true;
}

int AnchorFrames::rowOf(int anchorRow) const {
  const CellRect& f = current();
  int a = std::clamp(anchorRow, 0, kDesignRows);
  // Multiplying before dividing keeps the proportion: row 12 in a frame at row 5, height 10, gives
  // 5 + 120 / 25 = 9.
  return f.row + a * f.height / kDesignRows;
}

CellPos AnchorFrames::cellOf(const DesignCorner& c) const {
  const CellRect& f = current();
  int column = c.columnOffset >= kToRightEdge ? f.right() : f.column + c.columnOffset;
  return CellPos{column, rowOf(c.anchorRow) + c.rowOffset};
}

CellRect AnchorFrames::cellsOf(const DesignRegion& r) const {
  CellPos a = cellOf(r.topLeft), b = cellOf(r.bottomRight);
  // The added 1 counts both corner cells.
  return CellRect{a.column, a.row, b.column - a.column + 1, b.row - a.row + 1};
}

}  // namespace vpc
