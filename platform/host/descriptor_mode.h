#pragma once
// RAII for a host descriptor's modes: its file status flags (O_NONBLOCK) and, for a terminal,
// its termios. The saved modes are put back when the guard goes, when the process calls exit(),
// and on a fatal signal (SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, ...): the handler restores
// every saved descriptor and then lets the signal end the process with its default action.
// A caller's terminal is never left raw, and a shell never inherits a non-blocking descriptor.
#include <termios.h>

namespace vpc {

struct DescriptorModes {
  bool nonBlocking = true;  // set O_NONBLOCK
  bool raw = true;          // for a terminal: no line editing, echo, signals or output processing
  bool localLine = false;   // for a serial device: ignore modem control (CLOCAL), enable receiver
};

class DescriptorModeGuard {
 public:
  DescriptorModeGuard(int fd, const DescriptorModes& modes);
  ~DescriptorModeGuard();
  DescriptorModeGuard(const DescriptorModeGuard&) = delete;
  DescriptorModeGuard& operator=(const DescriptorModeGuard&) = delete;

  int fd() const { return fd_; }
  bool isTerminal() const { return terminal_; }
  // The termios the descriptor had before (only for a terminal).
  const termios& savedTermios() const { return savedTermios_; }
  // Whether a slot for signal-time restore was available (a handful of descriptors at most).
  bool registered() const { return slot_ >= 0; }

 private:
  int fd_;
  bool terminal_ = false;
  bool changedTermios_ = false;
  bool active_ = false;
  termios savedTermios_{};
  int savedFlags_ = -1;
  int slot_ = -1;
};

// cfmakeraw with the receiver on, for a descriptor the line drives byte by byte.
void makeRaw(termios& t);

}  // namespace vpc
