#pragma once
// The run time's design grid: programs place their texts by design rows 0-24 and columns, and the
// run time spreads those rows over the rows of the current anchor frame (the whole screen, or a
// window a program pushed). A region's corners are each an anchor row plus row and column offsets.
#include <cstddef>
#include <vector>

#include "platform/screen/screen_types.h"

namespace vpc {

constexpr int kDesignRows = 25;
constexpr int kDesignColumns = 80;

struct DesignCorner {
  int anchorRow = 0;     // 0..25 (25 is the frame's bottom edge)
  int rowOffset = 0;     // cell rows below the anchor (may be negative)
  int columnOffset = 0;  // cell columns from the frame's left edge
  friend bool operator==(const DesignCorner&, const DesignCorner&) = default;
};

// Both corners are inside the region.
struct DesignRegion {
  DesignCorner topLeft, bottomRight;
  friend bool operator==(const DesignRegion&, const DesignRegion&) = default;
};

// One row of a frame from a design column to the frame's right edge (width 0), or `width` wide.
DesignRegion designLine(int designRow, int column, int width = 0);

struct CellPos {
  int column = 0, row = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

class AnchorFrames {
 public:
  AnchorFrames() = default;

  // Design rows now spread over `frame`; the previous frame comes back on pop.
  void push(const CellRect& frame) { stack_.push_back(frame); }
  bool pop();
  size_t depth() const { return stack_.size(); }
  const CellRect& current() const { return stack_.empty() ? kScreen : stack_.back(); }

  // The cell row a design row starts at in the current frame.
  int rowOf(int anchorRow) const;
  CellPos cellOf(const DesignCorner& c) const;
  // Width 0 in a designLine region reaches the frame's right edge.
  CellRect cellsOf(const DesignRegion& r) const;
  PixelRect pixelsOf(const DesignRegion& r) const { return vpc::pixelsOf(cellsOf(r)); }

 private:
  static constexpr CellRect kScreen{0, 0, kScreenColumns, kScreenRows};
  std::vector<CellRect> stack_;
};

}  // namespace vpc
