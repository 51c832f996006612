#pragma once
// The caller's terminal as the program's UART sees its line: a layer between the UART and the
// host line that fits the program's bytes to a terminal of today. A form feed can be followed by
// ESC[2J ESC[H, since terminals that emulate a VT or an xterm only move down a line for it; and
// on a UTF-8 terminal bytes 80h-FFh go out as the UTF-8 form of their code page 437 characters,
// while the caller's UTF-8 input comes in as the code page 437 byte (a character the code page
// lacks is dropped). Control bytes and ASCII pass as they are.
//
// Only the program's bytes pass here: whoever speaks on the host line directly (the protocol
// driver's relay) reaches it without this layer, byte for byte.
#include <cstdint>
#include <string>

#include "platform/host/host_line.h"

namespace vpc {

struct TerminalOptions {
  enum class Clear { kFormFeed, kAnsi, kByTerminalType };
  enum class Charset { kCp437, kUtf8, kByTerminalType };
  Clear clear = Clear::kFormFeed;
  Charset charset = Charset::kCp437;
  friend bool operator==(const TerminalOptions&, const TerminalOptions&) = default;
};

class TerminalLine : public HostLine {
 public:
  // `line` stays its owner's and must outlive this layer.
  TerminalLine(HostLine& line, TerminalOptions options);
  ~TerminalLine() override;

  // What the layer does now: "by terminal type" settles on what the client has named so far.
  bool ansiClear() const { return ansiClear_; }
  bool utf8() const { return utf8_; }
  // "form feed with ANSI clear, UTF-8", for the operator.
  std::string describe() const;

  void update(uint64_t nowMicros) override { line_.update(nowMicros); }
  bool pump() override;
  void collectPollFds(std::vector<pollfd>& fds) override { line_.collectPollFds(fds); }
  std::optional<uint64_t> nextEventMicros() const override { return line_.nextEventMicros(); }

  bool receiveReady() override;
  uint8_t receiveByte() override;
  bool transmitReady() override { return flushPending() && line_.transmitReady(); }
  void transmitByte(uint8_t b) override;
  bool offerByte(uint8_t b) override;
  bool outputDrained() override { return flushPending() && line_.outputDrained(); }

  ModemLines modemLines() override { return line_.modemLines(); }
  void setControlLines(bool dtr, bool rts) override { line_.setControlLines(dtr, rts); }
  void setLineSettings(const LineSettings& s) override { line_.setLineSettings(s); }
  void setBreak(bool on) override { line_.setBreak(on); }
  std::string terminalType() const override { return line_.terminalType(); }
  bool terminalTypePending() const override { return line_.terminalTypePending(); }

 private:
  // Settles the "by terminal type" choices on the type the client named.
  void followTerminalType();
  bool plain(uint8_t b) const { return b != kFormFeed ? !(b & 0x80) || !utf8_ : !ansiClear_; }
  // Queues the byte's terminal form and sends what the line takes.
  void expand(uint8_t b);
  // Sends queued bytes while the line takes them; true when none are left.
  bool flushPending();
  // One byte of the caller's input; true when it completes a byte for the program.
  bool decode(uint8_t b, uint8_t& out);

  static constexpr uint8_t kFormFeed = 0x0C;

  HostLine& line_;
  TerminalOptions options_;
  bool ansiClear_ = false, utf8_ = false;
  std::string seenType_;
  // Output the line had no room for yet: at most one byte's terminal form.
  char pending_[8] = {};
  uint8_t pendingFrom_ = 0, pendingTo_ = 0;
  // Input: a byte decoded and not yet taken; a UTF-8 sequence being read.
  bool haveInput_ = false;
  uint8_t input_ = 0;
  char32_t sequence_ = 0;
  int sequenceLeft_ = 0, sequenceLength_ = 0;
};

}  // namespace vpc
