#pragma once
// The walk of a disc that makes its cards: directories depth first in name order, and before a
// directory's subdirectories its files in name order, so that the cards of a directory lie
// together and the directory is one category. Each file's description is the first there is of
// the directory's FILES.BBS, its DESCRIPT.ION and the FILE_ID.DIZ (or DESC.SDI) inside the file;
// the description files themselves are not catalogued. What cannot be a card is refused with its
// reason: a size or directory too long for its field, and a name a description file lists that
// is not on the disc (a FILES.BBS word without a dot that names nothing there is taken for a
// heading, not a name). Where the cards go is the sink's business.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include "cards/dos_io.h"
#include "tools/mvscan/category_screen.h"
#include "tools/mvscan/disc_files.h"

namespace mv::scan {

// The "size" field holds 7 digits.
constexpr uint32_t kLargestFileSize = 9999999;
// Description lists past this size are read this far.
constexpr size_t kMaxListBytes = 4 * 1024 * 1024;
// An archive is read through a buffer of this size.
constexpr size_t kArchiveBufferBytes = 8 * 1024;
// Deeper directories are not walked (a disc has 8 levels at most; a loop of links has no end).
constexpr int kMaxDepth = 32;

class DiscReadAhead;

// A directory's description lists, FILES.BBS and DESCRIPT.ION, in the order they are looked at.
constexpr std::array<const char*, 2> kListNames{"FILES.BBS", "DESCRIPT.ION"};
// Name, description as the card's text has it (CardDescription), the first a list gives a name.
using Descriptions = std::unordered_map<std::string, std::string>;
// What a directory's list says, once it has been read.
struct ListRead {
  bool read = false;
  Descriptions described;              // of the names that are in the directory
  std::vector<std::string> notOnDisc;  // names it gives that are not
};
using ListReads = std::array<ListRead, kListNames.size()>;

// Whether `name` is among a directory's entries, sorted by name (as SortEntries leaves them).
bool Present(const std::vector<DiscEntry>& sortedEntries, std::string_view name);
// What the list `listName` (`bytes`) says of the names present among its directory's sorted
// entries (a FILES.BBS word without a dot that names nothing there is taken for a heading, not a
// name).
void TakeListed(const std::string& listName, const std::string& bytes, const std::vector<DiscEntry>& sortedEntries,
                ListRead& into);
// Gives each entry without a description what the lists say of it (the first that says
// something); the lists keep nothing.
void Describe(std::vector<DiscEntry>& entries, ListReads& lists);
// Whether a file of a directory that can have cards is described from inside it: the lists say
// nothing of it and it is not refused for its size.
bool LooksInside(const DiscEntry& file, const ListReads& lists);

struct ScanCard {
  std::string filename, size, date, text, catagory, directory;
};

enum class Refusal { kDuplicate, kTooLarge, kDirectoryTooLong, kNotOnDisc, kNoCodeLeft, kUnreadable, kNotTaken };
constexpr size_t kRefusalKinds = 7;
enum class Source { kFilesBbs, kDescriptIon, kArchive, kNone };
constexpr size_t kSourceKinds = 4;

struct ScanTallies {
  uint32_t files = 0, added = 0;
  std::array<uint32_t, kRefusalKinds> refused{};
  std::array<uint32_t, kSourceKinds> described{};  // of the files offered as cards
};

class CardSink {
 public:
  enum class Outcome { kAdded, kDuplicate, kNotTaken };
  virtual ~CardSink() = default;
  // `duplicateLine` is what skipped.txt gets when the catalog holds the name already.
  virtual Outcome Add(const ScanCard& card, const std::string& duplicateLine) = 0;
  // A refusal of the scan's own: the line names the file and the reason.
  virtual void Refuse(const std::string& line) = 0;
  // After each file of the disc, whatever became of it.
  virtual void FileDone() {}
};

class DiscScan {
 public:
  // `readAhead`, when there is one, has read the disc ahead of the walk; what it has not is read
  // through DOS.
  DiscScan(DosIo& dos, char drive, CardSink& sink, CategoryCodes& codes, DiscReadAhead* readAhead = nullptr);

  // Asked before each file: true stops the walk after that file.
  std::function<bool()> stopAsked;
  // Told as each directory is entered ("" for the root).
  std::function<void(const std::string& directory)> entering;

  void Run();
  bool Stopped() const { return stopped_; }
  const ScanTallies& Tallies() const { return tallies_; }
  const std::vector<ScannedCategory>& Categories() const { return categories_; }

 private:
  void ScanDirectory(const std::string& directory, const std::string& description, int depth);
  void ReadLists(const std::string& directory, const std::vector<DiscEntry>& entries, ListReads& lists);
  void AddFiles(const std::string& directory, const std::string& description, const std::vector<DiscEntry*>& files);
  void AddFile(const std::string& directory, const std::string& code, DiscEntry& file, bool& added);
  std::string ArchiveDescription(const std::string& directory, const std::string& name);
  void Refuse(Refusal why, const std::string& line);
  std::string DosPath(const std::string& directory) const;
  std::string FilePath(const std::string& directory, const std::string& name) const;

  DosIo& dos_;
  char drive_;
  CardSink& sink_;
  CategoryCodes& codes_;
  DiscReadAhead* readAhead_;
  DosBlock archiveBuffer_;
  ScanTallies tallies_;
  std::vector<ScannedCategory> categories_;
  bool stopped_ = false;
  // AddFile's, reused from file to file.
  ScanCard card_;
  std::string path_, duplicateLine_;
};

// Whether an entry is one of the description files, which are not catalogued.
bool IsDescriptionFile(const std::string& name);

}  // namespace mv::scan
