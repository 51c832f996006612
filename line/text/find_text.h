#pragma once
// Searching a text for a pattern from a start column, exactly or with A-Z and a-z equal.
#include <cstddef>
#include <cstdint>
#include <span>

namespace mv {

enum class FindStatus : uint8_t {
  kFound = 1,
  kNotFound = 2,
  kBadStartColumn = 3,
};

// Mode 2 compares bytes exactly; every other mode treats A-Z and a-z as equal.
enum FindMode : uint8_t {
  kFindIgnoreCase = 1,
  kFindExact = 2,
};

// A pattern measured once, for looking for it in many texts. It refers to the pattern's bytes,
// which must stay as they are while it is used.
class TextFinder {
 public:
  TextFinder(std::span<const char> pattern, uint8_t mode);
  // As FindText with this pattern and mode.
  void Find(std::span<const char> text, uint16_t startColumn, FindStatus& status, uint16_t& position) const;

  // How a search sixteen places at a time knows the pattern's first and last characters: a byte
  // ORed with `bit` equals `key`, in every lane. Made once with the finder.
  struct EdgeKeys {
    alignas(16) uint8_t headBit[16], headKey[16], tailBit[16], tailKey[16];
  };

 private:
  const char* pattern_;
  std::size_t length_;
  bool exact_;
  EdgeKeys edges_{};
};

// The first occurrence of the pattern that begins at or after the start column (1-127) and lies
// wholly within the text: found with its column, or not found with position 0. A bad start column
// leaves the position as it was.
void FindText(std::span<const char> text, uint16_t startColumn, std::span<const char> pattern,
              uint8_t mode, FindStatus& status, uint16_t& position);

}  // namespace mv
