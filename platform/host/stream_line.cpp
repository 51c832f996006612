/*
 * Adds SIGHUP and operator notes to a LineStream's pumping: the line counts as hung up once the
 * signal count differs from the one taken at construction.
 */
#include "platform/host/stream_line.h"

#include "platform/host/hangup_signal.h"

namespace vpc {

StreamLine::StreamLine(int inFd, int outFd, bool telnet) : stream_(inFd, outFd, telnet) {
  watchHangupSignal();
  hangupsAtStart_ = hangupSignalCount();
}

bool StreamLine::pump() {
  bool moved = false;
  // stream_.pump() returns false once hung up, so the change is reported here; output still queued
  // is dropped.
  if (!stream_.hungUp() && hangupSignalCount() != hangupsAtStart_) {
    stream_.hangUp();
    moved = true;
  }
  moved |= stream_.pump();
  if (const TelnetCodec* t = stream_.telnet(); t && t->clientChanges() != clientChangesShown_) {
    clientChangesShown_ = t->clientChanges();
    tellOperator("telnet caller: " + t->clientText());
  }
  return moved;
}

std::string StreamLine::terminalType() const {
  const TelnetCodec* t = stream_.telnet();
  return t ? t->terminalType() : std::string();
}

bool StreamLine::terminalTypePending() const {
  const TelnetCodec* t = stream_.telnet();
  return t && !stream_.hungUp() && t->terminalTypeAwaited();
}

bool StreamLine::carrierUp() const {
  // Comparing the count here too drops carrier even before the next pump() hangs the stream up.
  return !stream_.hungUp() && hangupSignalCount() == hangupsAtStart_;
}

}  // namespace vpc
