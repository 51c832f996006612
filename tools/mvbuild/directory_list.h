#pragma once
// The builder's directory definitions: characters 4 to 7 of line n of "lidx.def" are entry n of
// the "dir. list" of the working card "lidx direc" (200 entries of up to 9 characters), which the
// builder shows while it runs. A file goes to the first entry above its name's prefix.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_layout.h"

namespace vpc {
class Machine;
}

namespace mv {

constexpr const char* kDirectoryListName = "lidx.def";
constexpr const char* kDirectoryCardTitle = "lidx direc";

class DirectoryList {
 public:
  // Entries compared before the last of them is taken unchanged.
  static constexpr int kEntriesCompared = 101;

  DirectoryList();

  // Reads lidx.def to its end; the OpenFile status (1 when it was read).
  uint8_t Read(vpc::Machine& machine);
  void SetEntry(int n, std::string_view entry);
  // Empty past the last entry.
  std::string Entry(int n) const;

  // The directory of a file name: the first entry (1, 2, 3, ...) greater than the name's first
  // four characters in capitals, compared as unsigned bytes (a text that is the start of a longer
  // one is the smaller); entry 101 unchanged when none of the first 101 is.
  std::string DirectoryFor(std::string_view filename) const;

  const CardLayout& Card() const { return card_; }

 private:
  CardLayout card_;
  // The entries as the card holds them, so that choosing a directory reads no list.
  std::vector<std::string> entries_;
};

// Byte by byte as unsigned values up to the end of the shorter; then the shorter is the smaller.
bool TextGreater(std::string_view a, std::string_view b);

}  // namespace mv
