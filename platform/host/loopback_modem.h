#pragma once
// The caller's line for tests: a modem whose far side is the test. The test puts bytes on the
// line now or at a machine-clock time, reads what the UART sent, raises or drops carrier and the
// other modem lines, and can stall the line so that nothing drains. Starts connected: carrier,
// DSR and CTS on.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_line.h"

namespace vpc {

class LoopbackModem : public HostLine {
 public:
  // Bytes the caller sends, received by the UART as soon as it has room.
  void inject(std::string_view bytes);
  // Bytes that arrive when the machine clock reaches `micros`. An idle machine on the manual
  // clock jumps straight there.
  void injectAt(uint64_t micros, std::string_view bytes);
  // Bytes on the line not yet taken by the UART (scheduled ones once due).
  size_t receivePending() const { return received_.size(); }

  // What went out since the last call.
  std::string takeSent();
  const std::string& sent() const { return sent_; }

  void setCarrier(bool on) {
    lines_.dcd = on;
    noticeChange();
  }
  void setDsr(bool on) {
    lines_.dsr = on;
    noticeChange();
  }
  void setCts(bool on) {
    lines_.cts = on;
    noticeChange();
  }
  void setRi(bool on) {
    lines_.ri = on;
    noticeChange();
  }
  // A stalled line takes nothing: the UART's transmitter holding register stays full.
  void setStalled(bool on) {
    stalled_ = on;
    noticeChange();
  }

  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  bool breakOn() const { return break_; }
  const LineSettings& lineSettings() const { return settings_; }
  int lineSettingsChanges() const { return settingsChanges_; }

  bool receiveReady() override { return !received_.empty(); }
  uint8_t receiveByte() override;
  bool transmitReady() override { return !stalled_; }
  void transmitByte(uint8_t b) override { sent_.push_back(char(b)); }
  ModemLines modemLines() override { return lines_; }
  void setControlLines(bool dtr, bool rts) override {
    dtr_ = dtr;
    rts_ = rts;
  }
  void setLineSettings(const LineSettings& s) override {
    settings_ = s;
    ++settingsChanges_;
  }
  void setBreak(bool on) override { break_ = on; }

  void update(uint64_t nowMicros) override;
  std::optional<uint64_t> nextEventMicros() const override;

 private:
  std::deque<uint8_t> received_;
  std::multimap<uint64_t, std::string> scheduled_;  // by due time; equal times keep their order
  std::string sent_;
  ModemLines lines_{true, true, true, false};
  bool stalled_ = false;
  bool dtr_ = false, rts_ = false, break_ = false;
  LineSettings settings_;
  int settingsChanges_ = 0;
};

}  // namespace vpc
