#pragma once
// The 80 x 25 cells of the virtual screen: what every backend shows and every test reads.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/screen_types.h"

namespace vpc {

class CellGrid {
 public:
  CellGrid() { clear(); }

  static bool inside(int column, int row) {
    return column >= 0 && column < kScreenColumns && row >= 0 && row < kScreenRows;
  }
  const Cell& at(int column, int row) const { return cells_[index(column, row)]; }
  // Writes outside the screen are dropped.
  void put(int column, int row, Cell c) {
    if (!inside(column, row)) return;
    Cell& cell = cells_[index(column, row)];
    if (cell == c) return;
    cell = c;
    ++changes_;
  }
  void clear(uint8_t attr = kAttrNormal) {
    for (Cell& cell : cells_)
      if (!(cell == Cell{' ', attr})) {
        cells_.fill(Cell{' ', attr});
        ++changes_;
        return;
      }
  }
  // Counts the writes that changed a cell, so a redraw of what is already there can be told
  // from drawing.
  uint64_t changes() const { return changes_; }

  // The cells of a rectangle, row by row (cells off the screen read as blanks), and back.
  std::vector<Cell> copyOut(const CellRect& r) const;
  void copyIn(const CellRect& r, const std::vector<Cell>& saved);

  // One row's characters as bytes (code page 437), trailing blanks kept.
  std::string rowText(int row) const;
  // Characters of a row from `column`, `length` long.
  std::string textAt(int column, int row, int length) const;

  friend bool operator==(const CellGrid& a, const CellGrid& b) { return a.cells_ == b.cells_; }

 private:
  static size_t index(int column, int row) { return size_t(row) * kScreenColumns + size_t(column); }
  std::array<Cell, kScreenColumns * kScreenRows> cells_;
  uint64_t changes_ = 0;
};

}  // namespace vpc
