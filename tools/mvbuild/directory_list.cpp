/*
 * Loads short entries from a text file and picks one for a file name. Read numbers the lines and
 * SetEntry stores each in the card and in entries_, which DirectoryFor scans. An entry acts as an
 * upper bound that excludes itself, so ranges of names come out right only when the entries
 * ascend.
 */
#include "tools/mvbuild/directory_list.h"

#include <algorithm>
#include <array>

#include "cards/layouts.h"
#include "line/dosfile/dos_files.h"
#include "line/text/text_columns.h"
#include "tools/fill/catalog_fill.h"
#include "tools/fill/list_line.h"

namespace mv {

namespace {
constexpr const char* kDirList = "dir. list";
constexpr size_t kPrefixLength = 4;
// Characters 4 to 7 of a line.
constexpr uint16_t kEntryColumn = 4, kEntryLength = 4;
}  // namespace

bool TextGreater(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (uint8_t(a[i]) != uint8_t(b[i])) return uint8_t(a[i]) > uint8_t(b[i]);
  return a.size() > b.size();
}

DirectoryList::DirectoryList() : card_(CardLayout::Build(kLidxDirecCard)) { ClearCard(card_); }

uint8_t DirectoryList::Read(vpc::Machine& machine) {
  InputList list(machine, kDirectoryListName);
  uint8_t status = list.Open();
  if (status != kOpenDone) return status;
  ListLine line;
  bool last = false;
  // `last` is tested after the line is stored, so a line that arrives together with it still
  // counts.
  for (int n = 1; !last;)
    if (list.Next(line.Buffer(), last)) SetEntry(n++, line.Columns(kEntryColumn, kEntryLength));
  list.Close();
  return status;
}

void DirectoryList::SetEntry(int n, std::string_view entry) {
  auto list = card_.List(kDirList);
  if (!list || list->SetElement(n, entry) == ListStatus::kNoRoom) return;
  entries_.resize(list->Count());
  // Takes the text back from the card's list, so both copies agree; an `n` below 1 is entry 1.
  entries_[size_t(std::max(n, 1) - 1)] = list->Element(n);
}

std::string DirectoryList::Entry(int n) const {
  if (n < 1) n = 1;
  return size_t(n) <= entries_.size() ? entries_[size_t(n - 1)] : std::string();
}

// With entries "DAAA" and "MAAA", "dog.txt" has the key "DOG." and gets "MAAA". A key equal to an
// entry moves on to the next.
std::string DirectoryList::DirectoryFor(std::string_view filename) const {
  std::array<char, kPrefixLength + 1> prefix{};
  std::copy_n(filename.begin(), std::min(filename.size(), kPrefixLength), prefix.begin());
  UpperCase(prefix, prefix);
  std::string_view key(prefix.data());
  for (int n = 1; n <= kEntriesCompared; ++n) {
    std::string entry = Entry(n);
    if (TextGreater(entry, key)) return entry;
  }
  // Empty when the list has fewer than 101 entries.
  return Entry(kEntriesCompared);
}

}  // namespace mv
