#pragma once
// The test screen: presents nothing, takes its keys from a queue the test fills (at once or at a
// machine time), and records beeps and child-display switches. The cells are the screen's own.
#include <cstdint>
#include <deque>
#include <map>
#include <string_view>
#include <vector>

#include "platform/screen/screen_backend.h"

namespace vpc {

class TestScreenBackend : public ScreenBackend {
 public:
  struct Beep {
    int hz, duration;
    friend bool operator==(const Beep&, const Beep&) = default;
  };

  const char* name() const override { return "test"; }
  void present(const CellGrid&, bool) override { ++presents_; }
  void pollKeys(uint64_t nowMicros, std::deque<KeyEvent>& out) override;
  bool mayDeliverKeys() const override { return !queue_.empty() || !scheduled_.empty(); }
  bool hasOperator() const override { return hasOperator_; }
  std::optional<uint64_t> nextEventMicros() const override;
  void beep(int hz, int duration) override { beeps_.push_back({hz, duration}); }
  void suspendForChild() override { ++childSwitches_; }
  void resumeAfterChild() override { ++childRestores_; }

  // --- what a test does -----------------------------------------------------------------------
  void pushKey(KeyEvent k) { queue_.push_back(k); }
  // Each character as a typed key.
  void typeText(std::string_view text);
  // The key arrives when the machine clock reaches `atMicros`.
  void scheduleKey(uint64_t atMicros, KeyEvent k) { scheduled_.emplace(atMicros, k); }
  void setHasOperator(bool on) { hasOperator_ = on; }

  size_t queuedKeys() const { return queue_.size(); }
  int presents() const { return presents_; }
  const std::vector<Beep>& beeps() const { return beeps_; }
  int childSwitches() const { return childSwitches_; }
  int childRestores() const { return childRestores_; }

 private:
  std::deque<KeyEvent> queue_;
  std::multimap<uint64_t, KeyEvent> scheduled_;
  std::vector<Beep> beeps_;
  bool hasOperator_ = true;
  int presents_ = 0;
  int childSwitches_ = 0;
  int childRestores_ = 0;
};

}  // namespace vpc
