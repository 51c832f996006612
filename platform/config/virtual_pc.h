#pragma once
// A whole virtual PC put together from the launcher's configuration: the clock, the machine with
// its interrupt controllers and timer, DOS, the four serial ports with their host lines, and the
// local screen. Each program's main builds one and runs the program's own main routine on it.
#include <array>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/config/vpc_config.h"
#include "platform/dos/dos.h"
#include "platform/host/host_line.h"
#include "platform/host/terminal_line.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"
#include "platform/screen/screen.h"
#include "platform/tick/tick.h"
#include "platform/uart/uart8250.h"

namespace vpc {

class DeviceErrorBox;
class DszBridge;

class VirtualPc {
 public:
  // `clock` null: the host clock. A line that cannot be opened leaves ok() false with the
  // reason in error(); the screen always comes up (headless when the console cannot).
  VirtualPc(const VpcConfig& config, std::ostream& diagnostics, Clock* clock = nullptr);
  ~VirtualPc();
  VirtualPc(const VirtualPc&) = delete;
  VirtualPc& operator=(const VirtualPc&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  Machine& machine() { return *machine_; }
  PicPair& pic() { return *pic_; }
  Dos& dos() { return *dos_; }
  Screen& screen() { return *screen_; }
  // COM1..COM4 as index 0..3.
  Uart8250& com(int index) { return *uarts_[size_t(index)]; }
  HostLine* line(int index) { return lines_[size_t(index)].get(); }

  // "dsz.com", unless the configuration names a host program for it.
  DszBridge& dszBridge() { return *dszBridge_; }

  // Attaches (or replaces) the host line behind a COM port.
  void attachLine(int index, std::unique_ptr<HostLine> line);
  // Puts the caller's terminal layer between a COM port's UART and its line (nothing without a
  // line); the protocol driver still reaches the line itself. Null when the port has none.
  TerminalLine* useTerminal(int index, const TerminalOptions& options);
  TerminalLine* terminal(int index) { return terminals_[size_t(index)].get(); }

 private:
  std::unique_ptr<Clock> ownClock_;
  Clock* clock_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<PicPair> pic_;
  std::unique_ptr<TickGenerator> tick_;
  std::unique_ptr<Dos> dos_;
  std::array<std::unique_ptr<HostLine>, 4> lines_;  // outlive the UARTs that use them
  std::array<std::unique_ptr<TerminalLine>, 4> terminals_;  // between a UART and its line
  std::array<std::unique_ptr<Uart8250>, 4> uarts_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<DeviceErrorBox> errorBox_;
  std::unique_ptr<DszBridge> dszBridge_;
  std::string error_;
};

}  // namespace vpc
