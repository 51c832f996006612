#pragma once
// What a UART is attached to on the host: the caller's line. Implementations: the loopback modem
// (tests), inherited descriptors (standard input/output or a socket), a real serial device and a
// TCP listener for a local caller.
//
// The UART takes a received byte only when its receiver buffer is free, so a line keeps bytes
// until asked; it hands over a byte to send only when the line says there is room.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/machine/attachment.h"

namespace vpc {

struct ModemLines {
  bool dcd = false;  // data carrier detect
  bool dsr = false;
  bool cts = false;
  bool ri = false;
  friend bool operator==(const ModemLines&, const ModemLines&) = default;
};

// The line settings the UART is programmed with, for lines that can apply them (termios).
struct LineSettings {
  uint32_t baud = 0;     // 115200 / divisor; 0 when the divisor is 0
  uint16_t divisor = 0;
  int dataBits = 8;      // 5..8
  char parity = 'N';     // 'N', 'O', 'E', 'M' (mark) or 'S' (space)
  int stopBits = 1;      // 1 or 2 (1.5 for 5-bit words is reported as 2)
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

class HostLine : public Attachment {
 public:
  // Receive side.
  virtual bool receiveReady() = 0;
  virtual uint8_t receiveByte() = 0;  // only after receiveReady() said true

  // Transmit side.
  virtual bool transmitReady() = 0;
  virtual void transmitByte(uint8_t b) = 0;  // only after transmitReady() said true
  // As many of `n` bytes as there is room for now, in order; how many were taken.
  virtual size_t transmitBytes(const uint8_t* bytes, size_t n) {
    size_t taken = 0;
    while (taken < n && transmitReady()) transmitByte(bytes[taken++]);
    return taken;
  }
  // Both in one call: hands the byte over when there is room, else says false and takes nothing.
  virtual bool offerByte(uint8_t b) {
    if (!transmitReady()) return false;
    transmitByte(b);
    return true;
  }

  // Modem lines towards the UART, and the UART's own control lines towards the line.
  virtual ModemLines modemLines() = 0;
  virtual void setControlLines(bool /*dtr*/, bool /*rts*/) {}
  virtual void setLineSettings(const LineSettings& /*s*/) {}
  virtual void setBreak(bool /*on*/) {}
  // Whether everything handed over has left for the host (a program about to end waits for it,
  // so its last line is not lost). A line that has hung up has nothing left to send.
  virtual bool outputDrained() { return true; }
  // How many bytes handed over have not left the host yet: the line's own buffer and what the
  // system still holds for its descriptor (a socket's unsent or unacknowledged bytes, a device's
  // output queue, a pipe's content): when it is 0, everything reached the caller's side.
  virtual size_t outputQueued() { return 0; }
  // Of those, the bytes not even sent yet (a TCP socket's unsent ones, not those on their way):
  // how far behind the line is. Elsewhere the same as outputQueued().
  virtual size_t outputUnsent() { return outputQueued(); }

  // The terminal type the caller's client named (a telnet client asked for it), or empty; and
  // whether it was asked and has neither answered nor refused yet.
  virtual std::string terminalType() const { return {}; }
  virtual bool terminalTypePending() const { return false; }

  // Whoever drives the line (the UART) hears of state changes made outside pump() and update(),
  // such as a test injecting bytes or dropping carrier, so that it looks at the line again.
  void setChangeNotice(std::function<void()> notice) { changeNotice_ = std::move(notice); }

  // Where the line tells the operator what it learns (what the caller's client said about itself,
  // a device without modem lines). Never the caller's line.
  using OperatorNote = std::function<void(const std::string&)>;
  void setOperatorNote(OperatorNote note) { operatorNote_ = std::move(note); }

 protected:
  void noticeChange() {
    if (changeNotice_) changeNotice_();
  }
  void tellOperator(const std::string& text) {
    if (operatorNote_) operatorNote_(text);
  }
  const OperatorNote& operatorNote() const { return operatorNote_; }

 private:
  std::function<void()> changeNotice_;
  OperatorNote operatorNote_;
};

}  // namespace vpc
