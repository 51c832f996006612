/*
 * Walks a drive from its root and offers its files to a CardSink as cards. For a directory,
 * ScanDirectory gets the entries and lists from the read-ahead or from DOS, ReadLists reads lists
 * that are still unread, and Describe moves their texts into the entries. AddFiles then hands the
 * files to AddFile, which looks inside a file the lists left undescribed, before the walk goes
 * down into subdirectories. The order matters: Describe empties the lists, and lookups by name
 * need sorted entries. Once stopped_ is set the recursion unwinds.
 */
#include "tools/mvscan/disc_scan.h"

#include <algorithm>

#include "tools/mvscan/archive_diz.h"
#include "tools/mvscan/disc_read_ahead.h"
#include "tools/mvscan/descript_ion.h"
#include "tools/mvscan/description_text.h"
#include "tools/mvscan/diz_text.h"
#include "tools/mvscan/files_bbs.h"

namespace mv::scan {

namespace {
// The index in kListNames is also the rank: Describe stores it plus one in describedBy, and
// AddFile reads 1 as FILES.BBS.
constexpr const char* kFilesBbs = kListNames[0];
constexpr const char* kDescriptIon = kListNames[1];

}  // namespace

bool IsDescriptionFile(const std::string& name) {
  return name == kFilesBbs || name == kDescriptIon || name == kDizName || name == kSdiName;
}

// Binary search by exact bytes: with unsorted entries, or a name in another letter case, a file
// that is there can be missed.
bool Present(const std::vector<DiscEntry>& sortedEntries, std::string_view name) {
  auto it = std::lower_bound(sortedEntries.begin(), sortedEntries.end(), name,
                             [](const DiscEntry& e, std::string_view n) { return std::string_view(e.name) < n; });
  return it != sortedEntries.end() && it->name == name;
}

void TakeListed(const std::string& listName, const std::string& bytes, const std::vector<DiscEntry>& sortedEntries,
                ListRead& into) {
  const bool isBbs = listName == kFilesBbs;
  into.read = true;
  for (DescriptionEntry& entry : isBbs ? ReadFilesBbs(bytes) : ReadDescriptIon(bytes)) {
    if (!Present(sortedEntries, entry.name)) {
      // When absent from the directory, "GAMES" in FILES.BBS is dropped silently and "GAMES.ZIP"
      // is recorded; a DESCRIPT.ION name is recorded even without a dot.
      if (!isBbs || entry.name.find('.') != std::string::npos) into.notOnDisc.push_back(std::move(entry.name));
      continue;
    }
    // try_emplace leaves the first text of a name in place, and CardDescription runs just for a
    // name that is new.
    auto [at, taken] = into.described.try_emplace(std::move(entry.name));
    if (taken) at->second = CardDescription(entry.text);
  }
}

void Describe(std::vector<DiscEntry>& entries, ListReads& lists) {
  for (DiscEntry& e : entries) {
    if (e.describedBy) continue;
    for (size_t i = 0; i < lists.size(); ++i) {
      auto it = lists[i].described.find(e.name);
      // An empty text does not count as a description, so the next list gets its turn.
      if (it == lists[i].described.end() || it->second.empty()) continue;
      e.described = std::move(it->second);
      // Zero stays the mark of no description, so FILES.BBS is 1 and DESCRIPT.ION is 2.
      e.describedBy = uint8_t(i + 1);
      break;
    }
  }
  for (ListRead& list : lists) list.described.clear();
}

// Gives the same answer before and after Describe: before it the texts are still in the lists,
// after it describedBy tells.
bool LooksInside(const DiscEntry& file, const ListReads& lists) {
  if (file.directory || IsDescriptionFile(file.name) || file.size > kLargestFileSize || file.describedBy) return false;
  for (const ListRead& list : lists) {
    auto it = list.described.find(file.name);
    if (it != list.described.end() && !it->second.empty()) return false;
  }
  return true;
}

DiscScan::DiscScan(DosIo& dos, char drive, CardSink& sink, CategoryCodes& codes, DiscReadAhead* readAhead)
    : dos_(dos),
      drive_(drive),
      sink_(sink),
      codes_(codes),
      readAhead_(readAhead),
      archiveBuffer_(dos, kArchiveBufferBytes) {}

void DiscScan::Run() { ScanDirectory("", "", 0); }

// The root is the empty string: it gives "D:\", while "\GAMES" gives "D:\GAMES".
std::string DiscScan::DosPath(const std::string& directory) const {
  return std::string(1, drive_) + ":" + (directory.empty() ? "\\" : directory);
}

std::string DiscScan::FilePath(const std::string& directory, const std::string& name) const {
  return std::string(1, drive_) + ":" + directory + "\\" + name;
}

void DiscScan::Refuse(Refusal why, const std::string& line) {
  ++tallies_.refused[size_t(why)];
  sink_.Refuse(line);
}

void DiscScan::ScanDirectory(const std::string& directory, const std::string& description, int depth) {
  if (entering) entering(directory);
  const std::string shown = directory.empty() ? "\\" : directory;
  // The root has depth 0, so depth 32 is still read and 33 is refused.
  if (depth > kMaxDepth) {
    Refuse(Refusal::kUnreadable, shown + ": nested too deep, not read");
    return;
  }
  std::vector<DiscEntry> entries;
  ListReads lists;
  if (!readAhead_ || !readAhead_->TakeDirectory(directory, entries, lists)) {
    entries.clear();
    lists = {};
    if (uint16_t e = ListDirectory(dos_, DosPath(directory), entries)) {
      Refuse(Refusal::kUnreadable, shown + ": cannot be read (DOS error " + std::to_string(e) + ")");
      return;
    }
  }
  ReadLists(directory, entries, lists);
  Describe(entries, lists);
  // These point into entries, which must not grow or be reordered while AddFiles runs.
  std::vector<DiscEntry*> files;
  for (DiscEntry& e : entries)
    if (!e.directory && !IsDescriptionFile(e.name)) files.push_back(&e);
  if (!files.empty()) AddFiles(directory, description, files);
  for (const DiscEntry& e : entries) {
    // A stop during AddFiles or in a subdirectory is seen here, before the next descent.
    if (stopped_) return;
    if (!e.directory) continue;
    // The parent's lists may describe a subdirectory; that text becomes its category's
    // description.
    ScanDirectory(directory + "\\" + e.name, e.described, depth + 1);
  }
}

void DiscScan::ReadLists(const std::string& directory, const std::vector<DiscEntry>& entries, ListReads& lists) {
  const std::string prefix = directory + "\\";
  for (size_t i = 0; i < kListNames.size(); ++i) {
    const std::string listName = kListNames[i];
    // A list the read-ahead took is not read again, but its missing names are still refused below.
    if (!lists[i].read) {
      if (!Present(entries, listName)) continue;
      std::string bytes;
      if (ReadFileStart(dos_, FilePath(directory, listName), kMaxListBytes, bytes) != kDosDone) {
        Refuse(Refusal::kUnreadable, prefix + listName + ": cannot be read");
        continue;
      }
      TakeListed(listName, bytes, entries, lists[i]);
    }
    for (const std::string& name : lists[i].notOnDisc)
      Refuse(Refusal::kNotOnDisc, prefix + name + ": " + listName + " lists it, not on the disc");
  }
}

void DiscScan::AddFiles(const std::string& directory, const std::string& description,
                        const std::vector<DiscEntry*>& files) {
  const std::string prefix = directory + "\\";
  std::string code;
  const char* refusal = nullptr;
  Refusal why = Refusal::kDirectoryTooLong;
  if (directory.size() > kDirectoryWidth) {
    refusal = ": its directory is longer than 23 characters";
  } else {
    // Take is called for this code further down, and just when a card was added, so not for a
    // directory of nothing but duplicates.
    code = codes_.Next();
    if (code.empty()) {
      why = Refusal::kNoCodeLeft;
      refusal = ": no category code is left";
    }
  }
  bool added = false;
  for (DiscEntry* file : files) {
    const bool stop = stopAsked && stopAsked();
    ++tallies_.files;
    if (refusal)
      Refuse(why, prefix + file->name + refusal);
    else
      AddFile(directory, code, *file, added);
    sink_.FileDone();
    if (stop) {
      stopped_ = true;
      break;
    }
  }
  if (refusal) return;
  // A directory that has a code already is listed under it even when nothing was added; new cards
  // give it another entry under the fresh code.
  const std::string known = codes_.CodeOf(directory);
  if (!known.empty()) categories_.push_back(ScannedCategory{known, directory, description});
  if (added) {
    codes_.Take(code);
    categories_.push_back(ScannedCategory{code, directory, description});
  }
}

void DiscScan::AddFile(const std::string& directory, const std::string& code, DiscEntry& file, bool& added) {
  // The strings of a card are kept from one file to the next, so most files allocate none.
  std::string& path = path_;
  path.assign(directory).append(1, '\\').append(file.name);
  if (file.size > kLargestFileSize) {
    Refuse(Refusal::kTooLarge, path + ": " + std::to_string(file.size) + " bytes, more than the size field holds");
    return;
  }
  ScanCard& card = card_;
  Source source = file.describedBy == 1 ? Source::kFilesBbs : Source::kDescriptIon;
  card.text = std::move(file.described);
  if (!file.describedBy) {
    card.text = ArchiveDescription(directory, file.name);
    source = card.text.empty() ? Source::kNone : Source::kArchive;
  }
  // Counted before the sink decides, so duplicates are included, while files refused for their
  // size are not.
  ++tallies_.described[size_t(source)];
  card.filename = file.name;
  card.size = std::to_string(file.size);
  card.date = DateText(file.date);
  card.catagory = code;
  card.directory = directory;
  duplicateLine_.assign(path).append(": ").append(file.name).append(" is already in the catalog");
  switch (sink_.Add(card, duplicateLine_)) {
    case CardSink::Outcome::kAdded:
      ++tallies_.added;
      added = true;
      break;
    // Counted without Refuse, as the sink was given the duplicate's line with Add.
    case CardSink::Outcome::kDuplicate: ++tallies_.refused[size_t(Refusal::kDuplicate)]; break;
    case CardSink::Outcome::kNotTaken: ++tallies_.refused[size_t(Refusal::kNotTaken)]; break;
  }
}

std::string DiscScan::ArchiveDescription(const std::string& directory, const std::string& name) {
  if (!archiveBuffer_.ok()) return {};
  std::string description;
  // True with an empty text is an answer too: the file is then not opened again through DOS.
  if (readAhead_ && readAhead_->TakeArchive(directory, name, description)) return description;
  uint16_t handle = kDosClosedHandle;
  if (dos_.Open(FilePath(directory, name), kDosReadOnly, handle) != kDosDone) return {};
  DosArchiveBytes bytes(dos_, handle, archiveBuffer_);
  std::string diz;
  const bool found = FindArchiveDiz(bytes, diz);
  dos_.Close(handle);
  return found ? DizDescription(diz) : std::string();
}

}  // namespace mv::scan
