#include "platform/host/fd_line.h"

#include "platform/host/hangup_signal.h"
#include "platform/host/socket_keepalive.h"

namespace vpc {

namespace {
// Sockets are driven with MSG_DONTWAIT and need no mode of their own; anything else (a terminal,
// a pipe) is made non-blocking, and a terminal raw.
std::unique_ptr<DescriptorModeGuard> guardFor(int fd) {
  if (fd < 0 || isSocket(fd)) return nullptr;
  return std::make_unique<DescriptorModeGuard>(fd, DescriptorModes{});
}
}  // namespace

FdLine::FdLine(int inFd, int outFd, FdLineOptions options)
    : StreamLine(inFd, outFd, options.telnet),
      in_(inFd),
      out_(outFd),
      inModes_(guardFor(inFd)),
      outModes_(outFd != inFd ? guardFor(outFd) : nullptr) {
  setUp(options);
}

FdLine::FdLine(UniqueFd fd, FdLineOptions options)
    : StreamLine(fd.get(), fd.get(), options.telnet),
      owned_(std::move(fd)),
      in_(owned_.get()),
      out_(owned_.get()),
      inModes_(guardFor(in_)) {
  setUp(options);
}

FdLine::~FdLine() {
  // Put back in the reverse order of saving: the output's modes may have been saved after the
  // input's changed them (one terminal behind both).
  outModes_.reset();
  inModes_.reset();
}

void FdLine::setUp(const FdLineOptions& options) {
  if (out_ >= 0 && !isSocket(out_)) ignoreBrokenPipe();
  if (in_ >= 0) keepCallerAlive(in_);
  if (out_ >= 0 && out_ != in_) keepCallerAlive(out_);
  if (in_ < 0 || out_ < 0) stream_.hangUp();
  if (options.telnet && options.negotiate) stream_.startTelnetNegotiation();
}

ModemLines FdLine::modemLines() {
  bool up = carrierUp();
  return ModemLines{up, up, up, false};
}

}  // namespace vpc
