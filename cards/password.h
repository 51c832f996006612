#pragma once
// Passwords of protected card files: the entry normalized to 16 bytes and scrambled with the
// store's key, then compared with the four scrambled passwords of the file's password block.
// The store never sets a password; it only checks them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cards/card_file_format.h"

namespace mv {

using Password = std::array<uint8_t, kPasswordSize>;
using ScrambleKey = std::array<uint8_t, 16>;

// The key every program of the system reads protected files with, unless configured otherwise.
inline constexpr ScrambleKey kDefaultScrambleKey = {'M', 'a', 'r', 'v', 'o', 't', 'h', 'C',
                                                    'a', 'r', 'd', 'S', 't', 'o', 'r', 'e'};

// Leading and trailing blanks removed, at most 16 characters, NUL bytes after the text.
Password NormalizePassword(std::string_view entry);

// Eight rounds k = 0..7: key byte 2k is added to byte k and key byte 2k + 1 to byte 15 - k, a
// NUL byte staying NUL; then bytes k + 1 and 14 - k change places. An empty entry stays all NUL.
Password ScramblePassword(const Password& normalized, const ScrambleKey& key);

// The access level the block grants the scrambled entry: 3, 2, 1 or 0 for a match with its
// first, second, third or fourth password; none when it matches none.
std::optional<uint8_t> LevelForPassword(const Password& scrambled, std::span<const uint8_t, kPasswordBlockSize> block);

}  // namespace mv
