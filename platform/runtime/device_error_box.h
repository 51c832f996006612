#pragma once
// DOS device errors put to the operator: a message box with Try Again and Continue when the call
// can be repeated, else Cancel. Try Again repeats the call; the others make it fail. Without an
// operator at a console the call fails at once, as no one could answer.
#include <string>
#include <vector>

#include "platform/dos/critical_error.h"
#include "platform/screen/screen.h"

namespace vpc {

enum class DeviceErrorChoice : uint8_t { kTryAgain = 1, kContinue = 2, kCancel = 3 };

struct DeviceErrorReport {
  std::string message;  // what failed, as the operator reads it ("Drive C: is not ready")
  bool retryable = true;
};

// As the DOS layer's critical-error handler: dos.setCriticalErrorHandler(&box).
class DeviceErrorBox : public CriticalErrorHandler {
 public:
  explicit DeviceErrorBox(Screen& screen) : screen_(screen) {}

  DeviceErrorChoice ask(const DeviceErrorReport& report);
  bool retry(const DeviceErrorReport& report) { return ask(report) == DeviceErrorChoice::kTryAgain; }
  CriticalAction onCriticalError(const CriticalError& error) override {
    return retry({error.describe(), error.canRetry}) ? CriticalAction::kRetry : CriticalAction::kFail;
  }

  // The message in lines that fit the box, broken at blanks where one is near.
  static std::vector<std::string> wrap(const std::string& message, size_t width, size_t maxLines);

 private:
  Screen& screen_;
};

}  // namespace vpc
