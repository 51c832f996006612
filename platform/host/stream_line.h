#pragma once
// A host line whose bytes go through a LineStream on descriptors: the data calls go straight to
// the stream, and a SIGHUP since the line started hangs it up, as carrier loss does.
#include <cstdint>
#include <vector>

#include "platform/host/host_line.h"
#include "platform/host/line_stream.h"

namespace vpc {

class StreamLine : public HostLine {
 public:
  bool pump() override;
  void collectPollFds(std::vector<pollfd>& fds) override { stream_.collectPollFds(fds); }

  bool receiveReady() override { return stream_.receiveReady(); }
  uint8_t receiveByte() override { return stream_.receiveByte(); }
  bool transmitReady() override { return stream_.transmitReady(); }
  void transmitByte(uint8_t b) override { stream_.transmitByte(b); }
  size_t transmitBytes(const uint8_t* bytes, size_t n) override { return stream_.transmitBytes(bytes, n); }
  bool offerByte(uint8_t b) override {
    if (!stream_.transmitReady()) return false;
    stream_.transmitByte(b);
    return true;
  }
  bool outputDrained() override { return stream_.outputDrained(); }
  size_t outputQueued() override { return stream_.outputQueued(); }
  size_t outputUnsent() override { return stream_.outputUnsent(); }
  std::string terminalType() const override;
  bool terminalTypePending() const override;

  bool hungUp() const { return stream_.hungUp(); }

 protected:
  // The descriptors stay the caller's (see LineStream).
  StreamLine(int inFd, int outFd, bool telnet);

  // The stream is up and no SIGHUP has come since the line started.
  bool carrierUp() const;

  LineStream stream_;

 private:
  uint64_t hangupsAtStart_;
  uint32_t clientChangesShown_ = 0;
};

}  // namespace vpc
