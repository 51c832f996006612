#include "platform/host/stream_line.h"

#include "platform/host/hangup_signal.h"

namespace vpc {

StreamLine::StreamLine(int inFd, int outFd, bool telnet) : stream_(inFd, outFd, telnet) {
  watchHangupSignal();
  hangupsAtStart_ = hangupSignalCount();
}

bool StreamLine::pump() {
  bool moved = false;
  if (!stream_.hungUp() && hangupSignalCount() != hangupsAtStart_) {
    stream_.hangUp();
    moved = true;
  }
  return stream_.pump() || moved;
}

bool StreamLine::carrierUp() const {
  return !stream_.hungUp() && hangupSignalCount() == hangupsAtStart_;
}

}  // namespace vpc
