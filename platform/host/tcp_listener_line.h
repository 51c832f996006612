#pragma once
// A line for a local caller: listens on a loopback TCP port and takes one telnet caller. Carrier
// is off until the caller connects and drops when the caller goes; the port is then closed, as a
// session has one caller. DSR and CTS are on throughout, as from a modem that is switched on.
#include <memory>
#include <string>

#include "platform/host/fd_line.h"
#include "platform/host/host_line.h"
#include "platform/host/unique_fd.h"

namespace vpc {

class TcpListenerLine : public HostLine {
 public:
  // Listens on 127.0.0.1:`port` (0: any free port). On failure returns nullptr and says why.
  static std::unique_ptr<TcpListenerLine> listen(int port, std::string& error);

  int port() const { return port_; }
  bool connected() const { return caller_ && !caller_->hungUp(); }

  bool pump() override;
  void collectPollFds(std::vector<pollfd>& fds) override;

  bool receiveReady() override { return caller_ && caller_->receiveReady(); }
  uint8_t receiveByte() override { return caller_->receiveByte(); }
  // Without a caller, bytes sent go nowhere, as without carrier.
  bool transmitReady() override { return !caller_ || caller_->transmitReady(); }
  void transmitByte(uint8_t b) override {
    if (caller_) caller_->transmitByte(b);
  }
  bool offerByte(uint8_t b) override { return !caller_ || caller_->offerByte(b); }
  size_t transmitBytes(const uint8_t* bytes, size_t n) override { return caller_ ? caller_->transmitBytes(bytes, n) : n; }
  ModemLines modemLines() override;
  bool outputDrained() override { return !caller_ || caller_->outputDrained(); }
  size_t outputQueued() override { return caller_ ? caller_->outputQueued() : 0; }
  size_t outputUnsent() override { return caller_ ? caller_->outputUnsent() : 0; }
  std::string terminalType() const override { return caller_ ? caller_->terminalType() : std::string(); }
  bool terminalTypePending() const override { return caller_ && caller_->terminalTypePending(); }

 private:
  TcpListenerLine(UniqueFd listener, int port) : listener_(std::move(listener)), port_(port) {}
  bool acceptCaller();

  UniqueFd listener_;
  int port_;
  std::unique_ptr<FdLine> caller_;
};

}  // namespace vpc
