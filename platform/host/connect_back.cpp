/*
 * Resolves a host name and tries its addresses in the order the resolver gives, stopping at the
 * first that connects. Each attempt gets the full timeoutMillis, so two silent addresses at 10000
 * take about 20 seconds. When none connects, the error text carries the reason of the last
 * attempt.
 */
#include "platform/host/connect_back.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace vpc {

namespace {
// One address: a non-blocking connect finished by poll, so a silent host cannot hang the door.
UniqueFd tryConnect(const addrinfo* ai, int timeoutMillis, int& err) {
  UniqueFd fd(socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
  if (!fd) {
    err = errno;
    return {};
  }
  if (connect(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
    // A non-blocking connect normally reports EINPROGRESS; any other error is final for this
    // address.
    if (errno != EINPROGRESS) {
      err = errno;
      return {};
    }
    pollfd p{fd.get(), POLLOUT, 0};
    int rc;
    do rc = poll(&p, 1, timeoutMillis);
    while (rc < 0 && errno == EINTR);
    if (rc == 0) {
      err = ETIMEDOUT;
      return {};
    }
    // poll also reports a refused connection as ready, so SO_ERROR has to tell success from
    // failure.
    int soErr = 0;
    socklen_t len = sizeof soErr;
    if (rc < 0 || getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soErr, &len) != 0 || soErr != 0) {
      err = rc < 0 ? errno : soErr;
      return {};
    }
  }
  int one = 1;
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}
}  // namespace

UniqueFd connectBack(const std::string& host, int port, std::string& error, int timeoutMillis) {
  std::string where = host + ":" + std::to_string(port);
  if (port <= 0 || port > 65535) {
    error = where + ": port out of range";
    return {};
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver could list one address several times, once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (rc != 0) {
    error = where + ": " + gai_strerror(rc);
    return {};
  }
  int err = ECONNREFUSED;
  UniqueFd fd;
  for (const addrinfo* ai = list; ai && !fd; ai = ai->ai_next) fd = tryConnect(ai, timeoutMillis, err);
  freeaddrinfo(list);
  if (!fd) error = where + ": " + std::strerror(err);
  return fd;
}

}  // namespace vpc
