#include "platform/host/terminal_line.h"

#include <cstring>

#include "platform/charset/cp437.h"
#include "platform/host/terminal_types.h"

namespace vpc {

namespace {
// ESC[2J clears the whole screen, ESC[H puts the cursor home: what a form feed means.
constexpr char kClearScreen[] = "\x1b[2J\x1b[H";
// The smallest code point of a sequence of each length: a longer form of a smaller one is not
// UTF-8 (and a way past checks that look at bytes).
constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
}  // namespace

TerminalLine::TerminalLine(HostLine& line, TerminalOptions options) : line_(line), options_(options) {
  ansiClear_ = options_.clear == TerminalOptions::Clear::kAnsi;
  utf8_ = options_.charset == TerminalOptions::Charset::kUtf8;
  followTerminalType();
  line_.setChangeNotice([this] { noticeChange(); });
}

TerminalLine::~TerminalLine() { line_.setChangeNotice(nullptr); }

std::string TerminalLine::describe() const {
  return std::string(ansiClear_ ? "form feed with ANSI clear" : "form feed alone") + ", " +
         (utf8_ ? "UTF-8" : "code page 437");
}

void TerminalLine::followTerminalType() {
  bool byType = options_.clear == TerminalOptions::Clear::kByTerminalType ||
                options_.charset == TerminalOptions::Charset::kByTerminalType;
  if (!byType) return;
  std::string type = line_.terminalType();
  if (type == seenType_) return;
  seenType_ = type;
  if (options_.clear == TerminalOptions::Clear::kByTerminalType) ansiClear_ = terminalTypeIsAnsi(type);
  if (options_.charset == TerminalOptions::Charset::kByTerminalType) utf8_ = terminalTypeNamesUtf8(type);
}

bool TerminalLine::pump() {
  bool moved = line_.pump();
  followTerminalType();
  if (pendingFrom_ != pendingTo_) {
    uint8_t before = pendingFrom_;
    flushPending();
    moved |= pendingFrom_ != before;
  }
  return moved;
}

// --- to the caller -----------------------------------------------------------------------------

bool TerminalLine::flushPending() {
  while (pendingFrom_ != pendingTo_) {
    if (!line_.offerByte(uint8_t(pending_[pendingFrom_]))) return false;
    ++pendingFrom_;
  }
  pendingFrom_ = pendingTo_ = 0;
  return true;
}

void TerminalLine::expand(uint8_t b) {
  size_t n = 0;
  if (b == kFormFeed) {
    pending_[n++] = char(b);
    std::memcpy(pending_ + n, kClearScreen, sizeof kClearScreen - 1);
    n += sizeof kClearScreen - 1;
  } else {
    n = cp437ToUtf8(b, pending_);
  }
  pendingFrom_ = 0;
  pendingTo_ = uint8_t(n);
  flushPending();
}

void TerminalLine::transmitByte(uint8_t b) {
  if (plain(b))
    line_.transmitByte(b);
  else
    expand(b);
}

bool TerminalLine::offerByte(uint8_t b) {
  if (!flushPending()) return false;
  if (plain(b)) return line_.offerByte(b);
  if (!line_.transmitReady()) return false;
  expand(b);
  return true;
}

// --- from the caller ---------------------------------------------------------------------------

bool TerminalLine::decode(uint8_t b, uint8_t& out) {
  if (!utf8_ || b < 0x80) {
    sequenceLeft_ = 0;  // a sequence cut short is dropped
    out = b;
    return true;
  }
  if ((b & 0xC0) == 0x80) {
    if (sequenceLeft_ == 0) return false;  // a continuation without its start
    sequence_ = sequence_ << 6 | (b & 0x3F);
    if (--sequenceLeft_ > 0) return false;
    bool shortest = sequence_ >= kSmallest[sequenceLength_];
    uint8_t byte = shortest ? unicodeToCp437(sequence_, 0) : 0;
    // Only the code page's upper half: its glyphs for control codes stay the codes themselves.
    if (byte < 0x80) return false;
    out = byte;
    return true;
  }
  sequenceLength_ = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  sequenceLeft_ = sequenceLength_ > 0 ? sequenceLength_ - 1 : 0;
  sequence_ = b & (0x7F >> sequenceLength_);
  return false;
}

bool TerminalLine::receiveReady() {
  while (!haveInput_ && line_.receiveReady()) haveInput_ = decode(line_.receiveByte(), input_);
  return haveInput_;
}

uint8_t TerminalLine::receiveByte() {
  receiveReady();
  haveInput_ = false;
  return input_;
}

}  // namespace vpc
