/*
 * Feeds the screen scripted keys, either queued at once or held until the machine's clock reaches
 * their time.
 */
#include "platform/screen/test_backend.h"

#include "platform/screen/scan_codes.h"

namespace vpc {

void TestScreenBackend::pollKeys(uint64_t nowMicros, std::deque<KeyEvent>& out) {
  // A key set for exactly nowMicros is due; due keys go behind those already queued.
  while (!scheduled_.empty() && scheduled_.begin()->first <= nowMicros) {
    queue_.push_back(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
  }
  while (!queue_.empty()) {
    out.push_back(queue_.front());
    queue_.pop_front();
  }
}

std::optional<uint64_t> TestScreenBackend::nextEventMicros() const {
  if (scheduled_.empty()) return std::nullopt;
  return scheduled_.begin()->first;
}

void TestScreenBackend::typeText(std::string_view text) {
  for (char c : text) pushKey(keyForChar(uint8_t(c)));
}

}  // namespace vpc
