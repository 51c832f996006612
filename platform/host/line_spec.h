#pragma once
// What a COM port is attached to on the host: nothing, standard input and output, an inherited
// descriptor, a TCP connection made or awaited, or a serial device.
#include <string>

namespace vpc {

struct LineSpec {
  enum class Kind { None, Stdio, Fd, Connect, Listen, Serial };
  Kind kind = Kind::None;
  int fd = -1;           // Fd: an inherited descriptor used both ways
  bool telnet = false;   // Fd, Connect: the peer speaks telnet
  std::string host;      // Connect
  int port = 0;          // Connect, Listen (0 = any free port)
  std::string device;    // Serial
  friend bool operator==(const LineSpec&, const LineSpec&) = default;
};

}  // namespace vpc
