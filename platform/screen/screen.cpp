#include "platform/screen/screen.h"

#include <algorithm>

#include "platform/machine/machine.h"
#include "platform/screen/fonts.h"

namespace vpc {

namespace {
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

std::string_view upToNul(std::string_view s) {
  size_t n = s.find('\0');
  return n == std::string_view::npos ? s : s.substr(0, n);
}

// The cells a pixel rectangle touches, cut to the screen.
CellRect cellsTouched(const PixelRect& r) {
  PixelRect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, kScreenWidthPx - 1),
              std::min(r.bottom, kScreenHeightPx - 1)};
  if (c.empty()) return CellRect{};
  int x0 = c.left / kCellWidthPx, y0 = c.top / kCellHeightPx;
  return CellRect{x0, y0, c.right / kCellWidthPx - x0 + 1, c.bottom / kCellHeightPx - y0 + 1};
}
}  // namespace

Screen::Screen(Machine& machine, std::unique_ptr<ScreenBackend> backend)
    : machine_(machine), backend_(std::move(backend)) {
  machine_.addAttachment(*this);
}

Screen::~Screen() {
  machine_.removeAttachment(*this);
  backend_->present(cells_, true);
}

void Screen::serviceCall() { machine_.deliveryPoint(); }

void Screen::drawn() {
  // Drawing what is already there changes nothing: a program that redraws its status text in a
  // polling loop is still only waiting, and the machine may sleep.
  if (cells_.changes() != drawnChanges_) {
    drawnChanges_ = cells_.changes();
    dirty_ = true;
    machine_.noteActivity();
  }
  serviceCall();
}

uint8_t Screen::drawAttr() const {
  const FontInfo* f = findFont(font_);
  return uint8_t(attr_ | (f ? f->attrBits : 0));
}

ScreenInfo Screen::startGraphics() {
  windows_ = WindowStack{};
  cells_.clear();
  clip_ = kWholeScreenPx;
  drawn();
  return info();
}

bool Screen::selectFont(uint8_t number) {
  serviceCall();
  if (!findFont(number)) return false;
  font_ = number;
  return true;
}

void Screen::putGlyph(int px, int py, uint8_t ch) {
  if (!clip_.contains(px, py, px + kCellWidthPx - 1, py + kCellHeightPx - 1)) return;
  if (px < 0 || py < 0) return;
  cells_.put(px / kCellWidthPx, py / kCellHeightPx, Cell{ch, drawAttr()});
}

void Screen::textBox(const CellRect& box, std::string_view text) {
  text = upToNul(text);
  int line = 0, col = 0;
  for (char c : text) {
    uint8_t b = uint8_t(c);
    if (b == kCr) {
      ++line;
      col = 0;
      continue;
    }
    if (b == kLf) continue;
    if (line >= box.height) break;
    if (col < box.width)
      putGlyph((box.column + col) * kCellWidthPx, (box.row + line) * kCellHeightPx, b);
    ++col;
  }
  drawn();
}

void Screen::textAt(int column, int row, std::string_view text) {
  textAtPixel(column * kCellWidthPx, row * kCellHeightPx, text);
}

void Screen::textAtPixel(int x, int y, std::string_view text) {
  text = upToNul(text);
  for (size_t i = 0; i < text.size(); ++i) putGlyph(x + int(i) * kCellWidthPx, y, uint8_t(text[i]));
  drawn();
}

void Screen::repeatChar(int column, int row, uint8_t ch, int count) {
  for (int i = std::max(0, -column); i < count && column + i < kScreenColumns; ++i)
    putGlyph((column + i) * kCellWidthPx, row * kCellHeightPx, ch);
  drawn();
}

int Screen::openWindow(const CellRect& outer, std::string_view title, uint8_t attr) {
  int depth = windows_.open(cells_, WindowKind::kWindow, outer, upToNul(title), attr);
  drawn();
  return depth;
}

int Screen::openBox(const CellRect& outer, uint8_t attr) {
  int depth = windows_.open(cells_, WindowKind::kBox, outer, {}, attr);
  drawn();
  return depth;
}

bool Screen::closeWindow() {
  bool ok = windows_.close(cells_);
  drawn();
  return ok;
}

void Screen::clear(const CellRect& r) { fill(r, ' ', attr_); }

void Screen::fill(const CellRect& area, uint8_t ch, uint8_t attr) {
  CellRect r = intersect(area, kWholeScreenCells);
  for (int y = r.row; y <= r.bottom() && !r.empty(); ++y)
    for (int x = r.column; x <= r.right(); ++x) {
      int px = x * kCellWidthPx, py = y * kCellHeightPx;
      if (clip_.contains(px, py, px + kCellWidthPx - 1, py + kCellHeightPx - 1)) cells_.put(x, y, Cell{ch, attr});
    }
  drawn();
}

void Screen::clearScreen() {
  cells_.clear(attr_);
  drawn();
}

void Screen::setClip(const PixelRect& r) {
  clip_ = r;
  serviceCall();
}

size_t Screen::stripBytes(const PixelRect& area) {
  // Nothing off the screen is kept, so it takes no room either.
  PixelRect r{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, kScreenWidthPx - 1),
              std::min(area.bottom, kScreenHeightPx - 1)};
  if (r.empty()) return 0;
  size_t planar = size_t((r.width() + 7) / 8) * size_t(r.height()) * kBitPlanes;
  CellRect c = cellsTouched(r);
  return std::max(planar, size_t(c.width) * size_t(c.height) * 2);
}

std::vector<uint8_t> Screen::saveStrip(const PixelRect& r) const {
  CellRect c = cellsTouched(r);
  if (c.empty()) return {};
  std::vector<uint8_t> out(stripBytes(r), 0);
  size_t i = 0;
  for (const Cell& cell : cells_.copyOut(c)) {
    out[i++] = cell.ch;
    out[i++] = cell.attr;
  }
  return out;
}

bool Screen::restoreStrip(const PixelRect& r, std::span<const uint8_t> saved) {
  CellRect c = cellsTouched(r);
  if (c.empty() || saved.size() != stripBytes(r)) return false;
  std::vector<Cell> cells(size_t(c.width) * size_t(c.height));
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = Cell{saved[2 * i], saved[2 * i + 1]};
  cells_.copyIn(c, cells);
  drawn();
  return true;
}

void Screen::saveStripTo(const PixelRect& r, FarPtr buffer) {
  std::vector<uint8_t> bytes = saveStrip(r);
  machine_.writeBlock(buffer, bytes.data(), bytes.size());
  serviceCall();
}

bool Screen::restoreStripFrom(const PixelRect& r, FarPtr buffer) {
  std::vector<uint8_t> bytes(stripBytes(r));
  machine_.readBlock(buffer, bytes.data(), bytes.size());
  return restoreStrip(r, bytes);
}

// The machine's time for devices: a status check polls the keys at every turn of its loop, and
// reading the host clock twice a poll cost more than the rest of the poll.
void Screen::fetchKeys() { backend_->pollKeys(machine_.nowMicros(), keys_); }

bool Screen::keyWaiting() {
  fetchKeys();
  serviceCall();
  fetchKeys();
  return !keys_.empty();
}

KeyEvent Screen::readKey(bool wait) {
  if (!wait) {
    // The call's delivery point first, so that one poll of the backend also sees a key that
    // came meanwhile: the status check reads the keyboard this way at every turn of its loop.
    serviceCall();
    fetchKeys();
    if (keys_.empty()) return KeyEvent{};
    KeyEvent k = keys_.front();
    keys_.pop_front();
    return k;
  }
  flush();
  for (;;) {
    fetchKeys();
    if (!keys_.empty()) {
      KeyEvent k = keys_.front();
      keys_.pop_front();
      serviceCall();
      return k;
    }
    serviceCall();
    fetchKeys();
    if (!keys_.empty()) continue;
    if (!backend_->mayDeliverKeys()) return KeyEvent{};
  }
}

void Screen::beep(int hz, int duration) {
  backend_->beep(hz, duration);
  serviceCall();
}

void Screen::pause(uint32_t millis) {
  flush();
  Clock& clock = machine_.clock();
  uint64_t until = clock.nowMicros() + uint64_t(millis) * 1000;
  pauseUntil_ = until;
  // The machine's idle detection jumps a simulated clock to the nearest event (ours is the end of
  // the pause); when it is turned off, a simulated clock is moved here after a spin.
  uint64_t last = clock.nowMicros();
  int still = 0;
  while (clock.nowMicros() < until) {
    serviceCall();
    uint64_t now = clock.nowMicros();
    if (now != last) {
      last = now;
      still = 0;
    } else if (clock.simulated() && ++still > 4096) {
      clock.idleAdvanceTo(until);
    }
  }
  pauseUntil_.reset();
}

void Screen::switchForChild(uint8_t mode) {
  flush();
  // Mode 1 and up hand the display to a text-mode child; the graphics screen is then gone.
  if (mode != 0 && !childActive_) {
    backend_->suspendForChild();
    childActive_ = true;
    displayChanged_ = true;
  }
  serviceCall();
}

uint16_t Screen::runChild(std::string_view name) {
  machine_.noteActivity();
  uint16_t code = childRunner_ ? childRunner_(name, commandTail_) : kChildNotFound;
  commandTail_.clear();
  serviceCall();
  return code;
}

void Screen::restoreGraphics() {
  if (childActive_) {
    backend_->resumeAfterChild();
    childActive_ = false;
  }
  displayChanged_ = false;
  dirty_ = true;
  flush();
  serviceCall();
}

void Screen::resetDisplay() {
  windows_.closeAll(cells_);
  cells_.clear();
  clip_ = kWholeScreenPx;
  font_ = 0;
  attr_ = kAttrNormal;
  dirty_ = true;
  flush();
}

void Screen::flush() {
  if (childActive_) return;
  backend_->present(cells_, true);
  dirty_ = false;
  lastPresent_ = std::chrono::steady_clock::now();
}

bool Screen::pump() {
  if (dirty_ && !childActive_) {
    auto now = std::chrono::steady_clock::now();
    if (now - lastPresent_ >= std::chrono::milliseconds(backend_->minPresentMillis())) {
      backend_->present(cells_, false);
      dirty_ = false;
      lastPresent_ = now;
    }
  }
  size_t before = keys_.size();
  fetchKeys();
  return keys_.size() != before;
}

std::optional<uint64_t> Screen::nextEventMicros() const {
  std::optional<uint64_t> next = backend_->nextEventMicros();
  if (pauseUntil_ && (!next || *pauseUntil_ < *next)) next = pauseUntil_;
  return next;
}

}  // namespace vpc
