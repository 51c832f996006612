/*
 * Builds the line a LineSpec describes, one switch case per kind. `error` is cleared first, so an
 * old message cannot make Kind::None look like a failure.
 */
#include "platform/host/open_host_line.h"

#include <fcntl.h>

#include "platform/host/connect_back.h"
#include "platform/host/fd_line.h"
#include "platform/host/serial_device_line.h"
#include "platform/host/tcp_listener_line.h"

namespace vpc {

std::unique_ptr<HostLine> openHostLine(const LineSpec& wanted, std::string& error) {
  error.clear();
  switch (wanted.kind) {
    case LineSpec::Kind::None:
      return nullptr;
    case LineSpec::Kind::Stdio:
      return std::make_unique<FdLine>(0, 1);
    case LineSpec::Kind::Fd:
      // F_GETFD fails on a number that is not open, so a bad one is reported here and not taken
      // for a hang-up at the first read.
      if (wanted.fd < 0 || fcntl(wanted.fd, F_GETFD) < 0) {
        error = "descriptor " + std::to_string(wanted.fd) + " is not open";
        return nullptr;
      }
      // The board's descriptor: used, not owned, and kept from the programs the door starts.
      if (wanted.fd > 2) fcntl(wanted.fd, F_SETFD, fcntl(wanted.fd, F_GETFD) | FD_CLOEXEC);
      return std::make_unique<FdLine>(wanted.fd, wanted.fd, FdLineOptions{wanted.telnet, false});
    case LineSpec::Kind::Connect: {
      // Unlike Kind::Fd, the line is handed the connection's UniqueFd and owns it.
      UniqueFd fd = connectBack(wanted.host, wanted.port, error);
      if (!fd) return nullptr;
      return std::make_unique<FdLine>(std::move(fd), FdLineOptions{wanted.telnet, false});
    }
    case LineSpec::Kind::Listen:
      return TcpListenerLine::listen(wanted.port, error);
    case LineSpec::Kind::Serial:
      return SerialDeviceLine::open(wanted.device, error);
  }
  // Reached only by a value outside the enumerators.
  error = "unknown line kind";
  return nullptr;
}

}  // namespace vpc
