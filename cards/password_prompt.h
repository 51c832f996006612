#pragma once
// Asking the operator for the password of a protected card file. The store decides what the
// entry is worth; the prompt only shows the boxes and reads the keys.
#include <optional>
#include <string>

#include "platform/screen/screen.h"

namespace mv {

class PasswordPrompt {
 public:
  virtual ~PasswordPrompt() = default;
  // The entry as typed (at most 16 characters), or none when the operator cancelled.
  virtual std::optional<std::string> Ask() = 0;
  // After an entry that matched no password: whether the operator wants to try again.
  virtual bool TryAgain() = 0;
};

// The prompt on the local screen: a box asking for the password, "*" echoed per character; and
// the message box with Try Again and Cancel after a wrong one. No key ever coming counts as Cancel.
class ScreenPasswordPrompt : public PasswordPrompt {
 public:
  static constexpr size_t kMaxLength = 16;
  explicit ScreenPasswordPrompt(vpc::Screen& screen) : screen_(screen) {}

  std::optional<std::string> Ask() override;
  bool TryAgain() override;

 private:
  vpc::Screen& screen_;
};

}  // namespace mv
