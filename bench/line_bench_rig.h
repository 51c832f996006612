#pragma once
// The door's line on a real connection for the line benchmarks: the host clock, the machine with
// DOS and COM1 on a TCP connection (the line connects to a caller listening on loopback, as a
// board's socket mode has it), the serial driver installed and port 1 set up at 57600 baud.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "line/serial/serial_calls.h"
#include "line/serial/serial_driver.h"
#include "line/terminal/terminal.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/host/open_host_line.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"
#include "platform/tick/tick.h"
#include "platform/uart/uart8250.h"

namespace mv::bench {

// A listening socket on a free loopback port; its port number in `port`.
inline int listenLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  port = ntohs(a.sin_port);
  return fd;
}

inline int connectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

inline double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct LineRig {
  LineRig() {
    int port = 0;
    int listener = listenLoopback(port);
    vpc::LineSpec wanted;
    wanted.kind = vpc::LineSpec::Kind::Connect;
    wanted.host = "127.0.0.1";
    wanted.port = port;
    std::string error;
    line = vpc::openHostLine(wanted, error);
    if (!line) {
      std::fprintf(stderr, "line: %s\n", error.c_str());
      std::exit(1);
    }
    client = accept(listener, nullptr, nullptr);
    close(listener);
    com1.attachLine(line.get());
    InstallSerialDriver(serial);
    InitPort(machine, 1, 10, 0, 8, 1);
    uint16_t carrier = 0;
    CarrierPresent(machine, 1, carrier);
    if (client < 0 || carrier == 0) {
      std::fprintf(stderr, "no caller on the line\n");
      std::exit(1);
    }
  }
  ~LineRig() {
    RemoveSerialDriver(machine);
    com1.attachLine(nullptr);
    close(client);
  }

  vpc::HostClock clock;
  vpc::Machine machine{clock};
  vpc::PicPair pic{machine};
  vpc::TickGenerator tick{machine, pic};
  vpc::Dos dos{machine, vpc::DosConfig{}};
  vpc::Uart8250 com1{machine, pic, 0x3F8, 4};
  std::unique_ptr<vpc::HostLine> line;
  SerialDriver serial{machine};
  int client = -1;
};

}  // namespace mv::bench
