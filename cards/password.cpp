/*
 * Turns a typed entry into the form kept in a password block and finds the level it grants. An
 * entry goes through NormalizePassword, then ScramblePassword, and only then to LevelForPassword,
 * which compares all 16 bytes.
 */
#include "cards/password.h"

#include <algorithm>
#include <utility>

namespace mv {

Password NormalizePassword(std::string_view entry) {
  entry = entry.substr(0, std::min(entry.find('\0'), entry.size()));
  size_t first = entry.find_first_not_of(' ');
  if (first == std::string_view::npos) return Password{};
  entry = entry.substr(first, entry.find_last_not_of(' ') - first + 1);
  Password out{};
  std::copy_n(entry.begin(), std::min(entry.size(), out.size()), out.begin());
  return out;
}

Password ScramblePassword(const Password& normalized, const ScrambleKey& key) {
  Password p = normalized;
  if (p[0] == 0) return p;
  for (size_t k = 0; k < 8; ++k) {
    if (p[k] != 0) p[k] = uint8_t(p[k] + key[2 * k]);
    if (p[15 - k] != 0) p[15 - k] = uint8_t(p[15 - k] + key[2 * k + 1]);
    // The swap feeds the next round: round 1 adds its key byte to what stood at 14 before.
    std::swap(p[k + 1], p[14 - k]);
  }
  return p;
}

std::optional<uint8_t> LevelForPassword(const Password& scrambled, std::span<const uint8_t, kPasswordBlockSize> block) {
  for (size_t i = 0; i < kPasswordCount; ++i) {
    auto stored = block.subspan(i * kPasswordSize, kPasswordSize);
    // The first match wins, so a password stored twice grants the higher level.
    if (std::equal(stored.begin(), stored.end(), scrambled.begin())) return uint8_t(kFullAccess - i);
  }
  return std::nullopt;
}

}  // namespace mv
