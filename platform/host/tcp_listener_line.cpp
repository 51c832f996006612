/*
 * Waits on a loopback port for one caller, then passes pumping and polling on to that caller's own
 * line. pump() makes the change: accepting creates the caller's line and closes the listener, and
 * from then on carrier follows the caller.
 */
#include "platform/host/tcp_listener_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace vpc {

std::unique_ptr<TcpListenerLine> TcpListenerLine::listen(int port, std::string& error) {
  if (port < 0 || port > 65535) {
    error = "port " + std::to_string(port) + " is out of range";
    return nullptr;
  }
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    error = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  int one = 1;
  // Lets a new session bind the same port while connections of an earlier one are still in
  // TIME_WAIT.
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 1) != 0) {
    error = "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return nullptr;
  }
  // For port 0 the system picks a free port at bind, so the real number is read back.
  socklen_t len = sizeof addr;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  return std::unique_ptr<TcpListenerLine>(new TcpListenerLine(std::move(fd), ntohs(addr.sin_port)));
}

bool TcpListenerLine::acceptCaller() {
  UniqueFd conn(accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!conn) return false;  // EAGAIN, or a caller that gave up before we got to it
  int one = 1;
  // Without this, small writes could be held back until earlier data is acknowledged.
  setsockopt(conn.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  caller_ = std::make_unique<FdLine>(std::move(conn), FdLineOptions{true, true});
  // The note is handed on at this moment, so one set on this line later does not reach the
  // caller's line.
  caller_->setOperatorNote(operatorNote());
  listener_.reset();  // one caller per session; later ones are refused
  return true;
}

bool TcpListenerLine::pump() {
  bool moved = false;
  if (!caller_ && listener_) moved = acceptCaller();
  // Not an else: a caller accepted just above is pumped in the same call.
  if (caller_) moved |= caller_->pump();
  return moved;
}

void TcpListenerLine::collectPollFds(std::vector<pollfd>& fds) {
  if (!caller_ && listener_) fds.push_back(pollfd{listener_.get(), POLLIN, 0});
  if (caller_) caller_->collectPollFds(fds);
}

ModemLines TcpListenerLine::modemLines() {
  // While nobody has called, DSR and CTS are on and carrier is off, like a modem that is ready but
  // idle.
  ModemLines m{false, true, true, false};
  if (caller_) m.dcd = caller_->modemLines().dcd;
  return m;
}

}  // namespace vpc
