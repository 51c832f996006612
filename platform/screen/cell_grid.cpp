/*
 * Saves and restores rectangles of cells and reads rows as bytes, accepting positions off the
 * screen.
 */
#include "platform/screen/cell_grid.h"

namespace vpc {

std::vector<Cell> CellGrid::copyOut(const CellRect& r) const {
  std::vector<Cell> out;
  if (r.empty()) return out;
  out.reserve(size_t(r.width) * size_t(r.height));
  // Cells off the screen still take a slot, so the list matches the rectangle copyIn() walks in
  // the same order.
  for (int y = r.row; y <= r.bottom(); ++y)
    for (int x = r.column; x <= r.right(); ++x) out.push_back(inside(x, y) ? at(x, y) : Cell{});
  return out;
}

void CellGrid::copyIn(const CellRect& r, const std::vector<Cell>& saved) {
  // A list of the wrong size is ignored whole, which keeps saved[i++] in bounds.
  if (r.empty() || saved.size() != size_t(r.width) * size_t(r.height)) return;
  size_t i = 0;
  for (int y = r.row; y <= r.bottom(); ++y)
    for (int x = r.column; x <= r.right(); ++x) put(x, y, saved[i++]);
}

std::string CellGrid::rowText(int row) const { return textAt(0, row, kScreenColumns); }

std::string CellGrid::textAt(int column, int row, int length) const {
  std::string s;
  for (int x = column; x < column + length; ++x) s.push_back(char(inside(x, row) ? at(x, row).ch : ' '));
  return s;
}

}  // namespace vpc
