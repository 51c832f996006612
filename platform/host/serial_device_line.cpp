/*
 * Drives a terminal device as the caller's line. open() checks the device before the constructor
 * takes it over; from then on the UART's settings and control lines are written straight to it.
 * pump() moves bytes through the inherited stream and rereads the modem status into status_, the
 * copy that modemLines() reports. A device that refuses the status query counts as having carrier
 * for as long as carrierUp() holds.
 */
#include "platform/host/serial_device_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/hangup_signal.h"

namespace vpc {

namespace {
struct SpeedEntry {
  uint32_t baud;
  speed_t speed;
};
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};
}  // namespace

// Picks the entry with the smallest absolute difference, and on a tie the earlier, slower one
// stays: 14400 (divisor 8) is 4800 away from both 9600 and 19200 and gives B9600. The casts to
// long keep the differences signed.
speed_t nearestTermiosSpeed(uint32_t baud) {
  const SpeedEntry* best = &kSpeeds[0];
  for (const SpeedEntry& e : kSpeeds) {
    if (std::labs(long(e.baud) - long(baud)) < std::labs(long(best->baud) - long(baud))) best = &e;
  }
  return best->speed;
}

void applyLineSettings(termios& t, const LineSettings& s) {
  // A zero divisor leaves the speed alone: B0 would mean "hang up".
  if (s.baud != 0) {
    speed_t sp = nearestTermiosSpeed(s.baud);
    cfsetispeed(&t, sp);
    cfsetospeed(&t, sp);
  }
  // The fields are only ORed in below, so the old bits must go first; a change from 7E2 to 8N1
  // would otherwise keep parity and the second stop bit.
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (s.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;  // stick parity: always 1
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;           // always 0
    default: break;
  }
  if (s.stopBits >= 2) t.c_cflag |= CSTOPB;
}

std::unique_ptr<SerialDeviceLine> SerialDeviceLine::open(const std::string& path, std::string& error) {
  // O_NONBLOCK keeps the open from waiting for carrier and gives LineStream the non-blocking
  // descriptor it needs; O_NOCTTY keeps the device from becoming our controlling terminal.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!isatty(fd.get())) {
    error = path + ": not a terminal device";
    return nullptr;
  }
  return std::unique_ptr<SerialDeviceLine>(new SerialDeviceLine(std::move(fd), path));
}

// Modem control is ours to read (CLOCAL): the device must not hang up the line by itself.
SerialDeviceLine::SerialDeviceLine(UniqueFd fd, std::string path)
    : StreamLine(fd.get(), fd.get(), false),
      fd_(std::move(fd)),
      modes_(fd_.get(), DescriptorModes{true, true, true}),
      path_(std::move(path)) {
  ignoreBrokenPipe();
  int bits = 0;
  haveModemStatus_ = ioctl(fd_.get(), TIOCMGET, &bits) == 0;
  readModemStatus();
}

SerialDeviceLine::~SerialDeviceLine() = default;

void SerialDeviceLine::readModemStatus() {
  int bits = 0;
  // If a later query fails, the last known status stays.
  if (haveModemStatus_ && ioctl(fd_.get(), TIOCMGET, &bits) == 0) {
    status_ = ModemLines{(bits & TIOCM_CAR) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CTS) != 0,
                         (bits & TIOCM_RNG) != 0};
  }
}

bool SerialDeviceLine::pump() {
  // The note waits for a pump because no operator note can be set yet during construction; the
  // flag makes it appear once.
  if (!haveModemStatus_ && !noCarrierNoted_ && operatorNote()) {
    noCarrierNoted_ = true;
    tellOperator(path_ + " has no modem lines: no carrier signal; the call ends when the device closes");
  }
  bool moved = StreamLine::pump();
  if (!stream_.hungUp()) {
    ModemLines before = status_;
    readModemStatus();
    // A changed modem line counts as movement even when no byte moved.
    moved |= haveModemStatus_ && !(before == status_);
  }
  return moved;
}

ModemLines SerialDeviceLine::modemLines() {
  if (!carrierUp()) return ModemLines{};
  if (haveModemStatus_) return status_;
  // A pseudo-terminal has no modem status: carrier is the device being there.
  return ModemLines{true, true, true, false};
}

void SerialDeviceLine::setControlLines(bool dtr, bool rts) {
  // controlLines_ starts at -1, which no combination equals, so the first call reaches the device.
  // With DTR on and RTS off, TIOCMBIS raises DTR and TIOCMBIC drops RTS, leaving other modem bits
  // alone.
  int want = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  if (want == controlLines_) return;
  controlLines_ = want;
  int on = want, off = (TIOCM_DTR | TIOCM_RTS) & ~want;
  if (on) ioctl(fd_.get(), TIOCMBIS, &on);
  if (off) ioctl(fd_.get(), TIOCMBIC, &off);
}

void SerialDeviceLine::setLineSettings(const LineSettings& s) {
  // Starting from the device's current modes keeps the flags that applyLineSettings() does not
  // touch.
  termios t{};
  if (tcgetattr(fd_.get(), &t) != 0) return;
  applyLineSettings(t, s);
  tcsetattr(fd_.get(), TCSANOW, &t);
}

void SerialDeviceLine::setBreak(bool on) { ioctl(fd_.get(), on ? TIOCSBRK : TIOCCBRK); }

}  // namespace vpc
