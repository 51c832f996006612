/*
 * An in-memory line: injected bytes join a queue that the UART empties, and timed ones wait in a
 * map ordered by due time until update() moves them over.
 */
#include "platform/host/loopback_modem.h"

namespace vpc {

void LoopbackModem::inject(std::string_view bytes) {
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  noticeChange();
}

void LoopbackModem::injectAt(uint64_t micros, std::string_view bytes) {
  scheduled_.emplace(micros, std::string(bytes));
  noticeChange();
}

std::string LoopbackModem::takeSent() {
  std::string out;
  out.swap(sent_);
  return out;
}

uint8_t LoopbackModem::receiveByte() {
  if (received_.empty()) return 0;
  uint8_t b = received_.front();
  received_.pop_front();
  return b;
}

void LoopbackModem::update(uint64_t nowMicros) {
  // With entries due at 100, 200 and 300 and the clock at 250, two are delivered and
  // nextEventMicros() then gives 300.
  while (!scheduled_.empty() && scheduled_.begin()->first <= nowMicros) {
    inject(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
  }
}

std::optional<uint64_t> LoopbackModem::nextEventMicros() const {
  if (scheduled_.empty()) return std::nullopt;
  return scheduled_.begin()->first;
}

}  // namespace vpc
