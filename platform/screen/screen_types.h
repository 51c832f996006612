#pragma once
// The virtual local screen's geometry and the small value types its services pass around.
// The screen is a graphics screen of 640 x 400 pixels drawn in 8 x 16 character cells, so every
// pixel position falls into one of 80 x 25 cells.
#include <cstdint>

namespace vpc {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kCellWidthPx = 8;
constexpr int kCellHeightPx = 16;
constexpr int kScreenWidthPx = kScreenColumns * kCellWidthPx;   // 640
constexpr int kScreenHeightPx = kScreenRows * kCellHeightPx;    // 400
// Sixteen colours in four bit planes, as on an EGA or VGA.
constexpr int kBitPlanes = 4;

// PC text attributes: foreground in the low nibble, background in bits 4-6.
enum Attribute : uint8_t {
  kAttrNormal = 0x07,   // light grey on black
  kAttrBright = 0x08,   // foreground intensity bit
  kAttrWindow = 0x1F,   // white on blue
  kAttrField = 0x70,    // black on light grey
  kAttrButton = 0x2F,   // white on green
  kAttrSelected = 0x4F, // white on red
};

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kAttrNormal;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A rectangle of cells: top-left corner and size.
struct CellRect {
  int column = 0, row = 0, width = 0, height = 0;
  int right() const { return column + width - 1; }
  int bottom() const { return row + height - 1; }
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// A rectangle of pixels with inclusive edges, as the clip and strip services take it.
struct PixelRect {
  int left = 0, top = 0, right = kScreenWidthPx - 1, bottom = kScreenHeightPx - 1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool empty() const { return right < left || bottom < top; }
  bool contains(int x0, int y0, int x1, int y1) const {
    return x0 >= left && y0 >= top && x1 <= right && y1 <= bottom;
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

constexpr CellRect kWholeScreenCells{0, 0, kScreenColumns, kScreenRows};

// The part of `a` inside `b` (empty when they do not meet).
inline CellRect intersect(const CellRect& a, const CellRect& b) {
  int x0 = a.column > b.column ? a.column : b.column;
  int y0 = a.row > b.row ? a.row : b.row;
  int x1 = a.right() < b.right() ? a.right() : b.right();
  int y1 = a.bottom() < b.bottom() ? a.bottom() : b.bottom();
  if (x1 < x0 || y1 < y0) return CellRect{};
  return CellRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

constexpr PixelRect kWholeScreenPx{0, 0, kScreenWidthPx - 1, kScreenHeightPx - 1};

inline PixelRect pixelsOf(const CellRect& r) {
  return PixelRect{r.column * kCellWidthPx, r.row * kCellHeightPx,
                   (r.column + r.width) * kCellWidthPx - 1, (r.row + r.height) * kCellHeightPx - 1};
}

// A key event as the keyboard BIOS reports it: scan code and character; scan 0 means none.
struct KeyEvent {
  uint8_t scan = 0;
  uint8_t ch = 0;
  bool none() const { return scan == 0 && ch == 0; }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct ScreenInfo {
  int widthPx = kScreenWidthPx, heightPx = kScreenHeightPx;
  int columns = kScreenColumns, rows = kScreenRows;
  int bitPlanes = kBitPlanes;
};

}  // namespace vpc
