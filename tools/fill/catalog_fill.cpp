/*
 * Adds cards one at a time to an indexed catalog and writes refused lines to a list of their own,
 * while the input is read line by line from another file. A run opens the refusal list and the
 * catalog, hands over its cards, and ends with CloseAll, which settles both. The handles, counters
 * and the two flags about the half-built mark carry the state between these calls. The mark is a
 * file on disk that outlives a stopped run, so that the next run builds the catalog anew. The last
 * functions turn status numbers into messages.
 */
#include "tools/fill/catalog_fill.h"

#include <algorithm>

#include "line/dosfile/text_lines.h"

namespace mv {

namespace {
// A file name with its NUL, as the file helpers take it.
std::span<const char> Path(const char* name) {
  // The length leaves out the closing NUL, so one is added to bring it into the span.
  return std::span<const char>(name, std::char_traits<char>::length(name) + 1);
}
}  // namespace

// Both statuses go back to the caller, and the open is tried even when creating failed. If it
// fails, skipped_ is closed and Refuse only counts.
void CatalogFill::StartSkipped(uint16_t openMode, uint8_t& createStatus, uint8_t& openStatus) {
  uint16_t created = kClosed;
  CreateFile(tool_.machine, Path(kSkippedName), kFileNormal, created, createStatus);
  // The file is opened again at once; the handle creating it gave is not the one written.
  if (createStatus == kCreateDone) {
    uint8_t closed = 0;
    CloseFile(tool_.machine, created, closed);
  }
  OpenFile(tool_.machine, Path(kSkippedName), skipped_, openMode, openStatus);
  if (openStatus != kOpenDone) skipped_ = kClosed;
}

IndexStatus CatalogFill::OpenCatalog() {
  DosIo& dos = tool_.store.dos();
  uint16_t mark = kDosClosedHandle;
  uint16_t mode = kCatalogOpenMode;
  // A mark found here means a fast build did not end with a whole close. Its catalog cannot be
  // relied on, so it is replaced instead of opened.
  if (dos.Open(kHalfBuiltMark, kDosReadOnly, mark) == kDosDone) {
    dos.Close(mark);
    rebuilt_ = true;
    mode = kCreateReplacing;
  }
  // The mark is on disk before anything of the build is.
  if (tool_.fastBuild) {
    marked_ = dos.Create(kHalfBuiltMark, kDosAttrNormal, mark) == kDosDone;
    if (marked_) {
      // Commit puts the mark on disk before the catalog is touched; a stop right after would
      // otherwise leave half a catalog and no sign of it. If the mark cannot be made, the catalog
      // is not opened at all.
      marked_ = dos.Commit(mark) == kDosDone;
      dos.Close(mark);
    }
    if (!marked_) return IndexStatus::kIndexFileFailed;
  }
  IndexStatus status = IndexStatus::kDone;
  tool_.engine.OPEN_INDEXED_CARDFILE(mode, catalog_, kCatalogName, kCatalogIndexName, tool_.master, status);
  // Without a catalog opened nothing was built: a mark made now would only mislead the next run.
  if (status != IndexStatus::kDone && marked_ && !rebuilt_) dos.Delete(kHalfBuiltMark);
  if (status != IndexStatus::kDone) marked_ = false;
  // An ordinary build drops the old mark once the replacement is open, as it does not depend on
  // the mark.
  if (status == IndexStatus::kDone && rebuilt_ && !tool_.fastBuild) dos.Delete(kHalfBuiltMark);
  return status;
}

// The engine call takes no card text: `line` serves only for the refusal list. A duplicate is
// refused here, while other failures are left to the caller. handed_ counts every call, cardsAdded
// only those that succeeded.
IndexStatus CatalogFill::AddCard(std::span<const char> line, std::string& message) {
  IndexStatus status = IndexStatus::kDone;
  tool_.engine.RMS_ADD_ITEM(catalog_, status, message);
  // Doors reading the catalog meanwhile see the cards added so far, a fraction of a second late.
  tool_.store.ShareChangesIfDue(catalog_);
  ++handed_;
  if (status == IndexStatus::kDone) ++counts_.cardsAdded;
  if (status == IndexStatus::kDuplicate) Refuse(line);
  return status;
}

void CatalogFill::Refuse(std::span<const char> line) {
  // Counted before the file is looked at, so the total is right even when the list could not be
  // opened.
  ++counts_.skipped;
  if (!SkippedOpen()) return;
  uint8_t written = 0;
  uint16_t count = 0;
  WriteLine(tool_.machine, skipped_, line, written, count);
}

// The status returned is that of the catalog alone. After a failed close the mark stays on disk,
// and the refusal list is closed either way.
IndexStatus CatalogFill::CloseAll() {
  IndexStatus status = IndexStatus::kDone;
  if (catalog_.IsOpen()) {
    tool_.engine.RMS_CLOSE_CARDFILE(catalog_, status);
    // Only a whole close makes a fast build's catalog good.
    if (marked_ && status == IndexStatus::kDone) tool_.store.dos().Delete(kHalfBuiltMark);
    marked_ = false;
  }
  if (SkippedOpen()) {
    uint8_t closed = 0;
    CloseFile(tool_.machine, skipped_, closed);
    skipped_ = kClosed;
  }
  return status;
}

uint8_t InputList::Open() {
  uint8_t status = 0;
  OpenFile(machine_, Path(name_), handle_, kOpenRead, status);
  if (status != kOpenDone) handle_ = kClosed;
  return status;
}

// Reads one piece of a line into a cleared buffer. False means an error or nothing left; a last
// line without a line end still returns true, with `last` set.
bool InputList::Next(std::span<char> buffer, bool& last) {
  std::fill(buffer.begin(), buffer.end(), '\0');
  uint8_t status = 0;
  uint16_t count = 0;
  ReadLine(machine_, handle_, buffer, status, count);
  // Must come before filled_ is set anew: if the previous piece filled the buffer, this one
  // carries on the same line.
  continues_ = filled_;
  // With a buffer of 81 bytes and a kMaxLineRead no smaller than 80, a count of 80 means filled.
  // The check for an empty buffer keeps size() - 1 from wrapping around.
  filled_ = status == kReadLineDone && !buffer.empty() && count >= std::min<size_t>(kMaxLineRead, buffer.size() - 1);
  last = status != kReadLineDone;
  if (status == kReadLineError) return false;
  return status == kReadLineDone || count > 0;
}

// Calling it again does nothing, since the handle is marked closed.
void InputList::Close() {
  if (!IsOpen()) return;
  uint8_t status = 0;
  CloseFile(machine_, handle_, status);
  handle_ = kClosed;
}

std::string CatalogFailure(IndexStatus status, const std::string& problem) {
  // A problem already put into words says more than a number, so it is used in place of the
  // status.
  if (!problem.empty()) return std::string("cannot open the catalog ") + kCatalogName + ": " + problem;
  std::string why;
  switch (uint8_t(status)) {
    case 2: why = "it cannot be opened"; break;
    case 3: why = "the disk is full, or memory ran out"; break;
    case 4: why = "it is not a card file, or its work file cannot be made"; break;
    case 5: why = "its cards are not catalog cards"; break;
    case 6: why = std::string("its index definition ") + kCatalogIndexName + " is missing or unreadable"; break;
    case 7: why = "it is password protected"; break;
    case 8: why = "it cannot be created"; break;
    case 9: why = "a program that stopped left it open; cardfix makes it whole"; break;
    case 10: why = "one of its index files cannot be opened or created"; break;
    default: why = "status " + std::to_string(unsigned(status)); break;
  }
  return std::string("cannot open the catalog ") + kCatalogName + ": " + why;
}

// Closing has its own table because the numbers differ in meaning from those of opening: 6 is a
// disk failure here and a missing index definition above.
std::string CloseFailure(IndexStatus status) {
  const uint8_t n = uint8_t(status);
  std::string why = n == 3    ? "memory ran out"
                    : n == 6  ? "the disk is full, or it failed"
                    : n == 10 ? "one of its index files could not be written"
                              : "status " + std::to_string(unsigned(n));
  return std::string("the catalog ") + kCatalogName + " was not closed whole (" + why +
         "): the cards are kept, and cardfix makes it whole";
}

std::string InputFailure(const char* name, uint8_t openStatus) {
  // Call it only after a failed open: a status other than the two named is reported as a missing
  // file.
  std::string why = openStatus == kOpenAccessDenied   ? "access denied"
                    : openStatus == kOpenTooManyFiles ? "too many open files"
                                                      : "no such file";
  return std::string("cannot open ") + name + ": " + why;
}

}  // namespace mv
