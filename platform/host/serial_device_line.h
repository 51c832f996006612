#pragma once
// A caller's line on a real serial device (or anything with a termios, such as a pseudo-terminal).
// The device is raw; speed, word length, parity and stop bits follow the UART's divisor and line
// control; DTR and RTS follow its modem control register; carrier, DSR, CTS and ring come from
// the device's modem status (a device without them, such as a pseudo-terminal, has carrier while
// it is there, and the operator is told). The device's own settings are put back when the line goes.
#include <termios.h>

#include <memory>
#include <string>

#include "platform/host/descriptor_mode.h"
#include "platform/host/stream_line.h"
#include "platform/host/unique_fd.h"

namespace vpc {

class SerialDeviceLine : public StreamLine {
 public:
  // Opens `path`; on failure returns nullptr and says why in `error`.
  static std::unique_ptr<SerialDeviceLine> open(const std::string& path, std::string& error);
  ~SerialDeviceLine() override;

  bool pump() override;
  ModemLines modemLines() override;
  void setControlLines(bool dtr, bool rts) override;
  void setLineSettings(const LineSettings& s) override;
  void setBreak(bool on) override;

  int fd() const { return fd_.get(); }

 private:
  SerialDeviceLine(UniqueFd fd, std::string path);
  void readModemStatus();

  UniqueFd fd_;  // declared first: closed after the settings are put back
  DescriptorModeGuard modes_;
  std::string path_;
  // Learnt once at the start: a device without modem lines (a pseudo-terminal) fails TIOCMGET
  // every time. Its carrier is then the device itself: end of input, EIO or a hang-up drop it.
  bool haveModemStatus_ = false;
  bool noCarrierNoted_ = false;
  ModemLines status_;
  int controlLines_ = -1;  // TIOCM_DTR | TIOCM_RTS as last set; -1 before the first time
};

// The termios speed nearest to `baud` (e.g. 115200 / divisor).
speed_t nearestTermiosSpeed(uint32_t baud);
// Speed, word length, parity and stop bits of the UART's settings, in a termios.
void applyLineSettings(termios& t, const LineSettings& s);

}  // namespace vpc
