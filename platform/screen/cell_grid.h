#pragma once
// The 80 x 25 cells of the virtual screen: what every backend shows and every test reads.
#include <array>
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
    if (inside(column, row)) cells_[index(column, row)] = c;
  }
  void clear(uint8_t attr = kAttrNormal) { cells_.fill(Cell{' ', attr}); }

  // The cells of a rectangle, row by row (cells off the screen read as blanks), and back.
  std::vector<Cell> copyOut(const CellRect& r) const;
  void copyIn(const CellRect& r, const std::vector<Cell>& saved);

  // One row's characters as bytes (code page 437), trailing blanks kept.
  std::string rowText(int row) const;
  // Characters of a row from `column`, `length` long.
  std::string textAt(int column, int row, int length) const;

  friend bool operator==(const CellGrid&, const CellGrid&) = default;

 private:
  static size_t index(int column, int row) { return size_t(row) * kScreenColumns + size_t(column); }
  std::array<Cell, kScreenColumns * kScreenRows> cells_;
};

}  // namespace vpc
