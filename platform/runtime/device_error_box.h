#pragma once
// DOS device errors put to the operator: a message box with Try Again and Continue when the call
// can be repeated, else Cancel. Try Again repeats the call; the others make it fail. Without an
// operator at a console the call fails at once, as no one could answer.
#include <string>

#include "platform/screen/screen.h"

namespace vpc {

enum class DeviceErrorChoice : uint8_t { kTryAgain = 1, kContinue = 2, kCancel = 3 };

struct DeviceErrorReport {
  std::string message;  // what failed, as the operator reads it ("Drive C: is not ready")
  bool retryable = true;
};

class DeviceErrorBox {
 public:
  explicit DeviceErrorBox(Screen& screen) : screen_(screen) {}

  DeviceErrorChoice ask(const DeviceErrorReport& report);
  // The shape a DOS layer's critical-error policy takes: true repeats the call.
  bool retry(const DeviceErrorReport& report) { return ask(report) == DeviceErrorChoice::kTryAgain; }

 private:
  Screen& screen_;
};

}  // namespace vpc
