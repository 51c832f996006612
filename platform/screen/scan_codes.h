#pragma once
// Keyboard scan codes (set 1, US layout), as the keyboard BIOS reports them with each key.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/screen/screen_types.h"

namespace vpc {

enum ScanCode : uint8_t {
  kScanEscape = 1,
  kScanBackspace = 14,
  kScanTab = 15,
  kScanEnter = 28,
  kScanSpace = 57,
  kScanF1 = 59,
  kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPageUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPageDown = 81,
  kScanInsert = 82,
  kScanDelete = 83,
  kScanF11 = 87,
  kScanF12 = 88,
};

enum KeyChar : uint8_t {
  kCharBackspace = 8,
  kCharTab = 9,
  kCharEnter = 13,
  kCharEscape = 27,
};

// The key event for a typed character (its scan code from the US layout; control characters
// carry the scan code of their letter).
KeyEvent keyForChar(uint8_t ch);
// F1..F12.
KeyEvent functionKey(int n);
// Keys without a character (arrows, Home, ...): the scan code with character 0.
inline KeyEvent extendedKey(ScanCode scan) { return KeyEvent{scan, 0}; }

inline constexpr KeyEvent kKeyEscape{kScanEscape, kCharEscape};
inline constexpr KeyEvent kKeyEnter{kScanEnter, kCharEnter};
inline constexpr KeyEvent kKeyF1{kScanF1, 0};

// A key by the name an operator writes ("F1", "ESC", "Enter", "Up", ...), case-blind.
std::optional<KeyEvent> keyByName(std::string_view name);

}  // namespace vpc
