#include "platform/config/virtual_pc.h"

#include <ostream>

#include "platform/config/dos_settings.h"
#include "platform/dsz_bridge/dsz_bridge.h"
#include "platform/host/open_host_line.h"
#include "platform/runtime/device_error_box.h"
#include "platform/screen/screen_factory.h"
#include "platform/uart/uart_registers.h"

namespace vpc {

VirtualPc::VirtualPc(const VpcConfig& config, std::ostream& diagnostics, Clock* clock) {
  if (!clock) {
    ownClock_ = std::make_unique<HostClock>();
    clock = ownClock_.get();
  }
  clock_ = clock;
  machine_ = std::make_unique<Machine>(*clock_);
  machine_->setIdleDetection(config.idleDetection);
  pic_ = std::make_unique<PicPair>(*machine_);
  tick_ = std::make_unique<TickGenerator>(*machine_, *pic_);
  DosConfig dosConfig = dosConfigFrom(config);
  // Every launcher provides the protocol driver; a configured host program of that name wins.
  dosConfig.builtins[kDszProgramName] = [this](const ChildRun& run, uint8_t& exitCode) {
    return dszBridge_->run(run, exitCode);
  };
  dos_ = std::make_unique<Dos>(*machine_, std::move(dosConfig));
  if (!dos_->driveProblems().empty()) error_ = dos_->driveProblems().front();
  dszBridge_ = std::make_unique<DszBridge>(*dos_, [this](int port) {
    return port >= 1 && port <= int(lines_.size()) ? lines_[size_t(port - 1)].get() : nullptr;
  });

  std::vector<int> callerFds;
  for (size_t i = 0; i < uarts_.size(); ++i) {
    uarts_[i] = std::make_unique<Uart8250>(*machine_, *pic_, kComPorts[i].base, kComPorts[i].irq);
    uarts_[i]->setTransmitPacing(config.pacing);
    std::string why;
    std::unique_ptr<HostLine> line = openHostLine(config.com[i], why);
    if (!why.empty() && error_.empty()) error_ = "COM" + std::to_string(i + 1) + ": " + why;
    if (line) {
      std::vector<pollfd> fds;
      line->collectPollFds(fds);
      for (const pollfd& p : fds) callerFds.push_back(p.fd);
      attachLine(int(i), std::move(line));
    }
  }

  ScreenOptions screen;
  screen.kind = config.screen.kind == ScreenSpec::Kind::Headless ? ScreenKind::kHeadless : ScreenKind::kConsole;
  screen.headless.snapshotPath = config.screen.snapshotPath;
  screen.console.callerLineFds = callerFds;
  // Standard input/output carrying the caller leaves no terminal for the operator here.
  for (const LineSpec& s : config.com)
    if (s.kind == LineSpec::Kind::Stdio) {
      screen.console.callerLineFds.push_back(0);
      screen.console.callerLineFds.push_back(1);
    }
  screen_ = openScreen(*machine_, screen, diagnostics);
  // Device errors are put to the operator where there is one; headless, they fail at once.
  errorBox_ = std::make_unique<DeviceErrorBox>(*screen_);
  dos_->setCriticalErrorHandler(errorBox_.get());
  // The screen driver's child-program service runs programs through DOS exec.
  screen_->setChildRunner([this](std::string_view name, std::string_view tail) {
    return uint16_t(dos_->exec(std::string(name), std::string(tail)));
  });
}

VirtualPc::~VirtualPc() {
  // The screen and UARTs go before the lines they use; the machine last.
  dos_->setCriticalErrorHandler(nullptr);
  errorBox_.reset();
  screen_.reset();
  for (auto& u : uarts_) {
    if (u) u->attachLine(nullptr);
    u.reset();
  }
  for (auto& t : terminals_) t.reset();
  for (auto& l : lines_) l.reset();
  dszBridge_.reset();
  dos_.reset();
  tick_.reset();
  pic_.reset();
  machine_.reset();
}

void VirtualPc::attachLine(int index, std::unique_ptr<HostLine> line) {
  Uart8250& uart = *uarts_[size_t(index)];
  uart.attachLine(line.get());
  terminals_[size_t(index)].reset();
  lines_[size_t(index)] = std::move(line);
}

TerminalLine* VirtualPc::useTerminal(int index, const TerminalOptions& options) {
  HostLine* line = lines_[size_t(index)].get();
  if (!line) return nullptr;
  Uart8250& uart = *uarts_[size_t(index)];
  // The UART lets go of the line first: it hands the line's change notice over to the layer.
  uart.attachLine(nullptr);
  terminals_[size_t(index)].reset();
  terminals_[size_t(index)] = std::make_unique<TerminalLine>(*line, options);
  uart.attachLine(terminals_[size_t(index)].get());
  return terminals_[size_t(index)].get();
}

}  // namespace vpc
