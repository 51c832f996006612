/*
 * Answers DOS look-ups, searches and opens from the directories of a disc image. Each operation
 * fetches a DiscDirectory by its path and keeps the shared pointer while it uses entries inside
 * it. The unreadable flag set by that fetch separates a read failure from a path that does not
 * exist. attributes and openFile both go through entryAt, which turns a location made by find back
 * into its entry.
 */
#include "platform/dos/image_drive.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/dos/file_table.h"

namespace vpc {

namespace {
std::string join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// Files are always read-only here, and directories report size 0 whatever the image records for
// them.
FoundEntry foundEntry(const std::string& name, const DiscEntry& e) {
  FoundEntry f;
  f.name = name;
  f.attribute = e.isDirectory ? uint8_t(kAttrDirectory) : uint8_t(kAttrReadOnly | kAttrArchive);
  if (e.hidden) f.attribute |= kAttrHidden;
  f.time = e.time;
  f.date = e.date;
  f.size = e.isDirectory ? 0 : e.size;
  return f;
}

// Read-only and archive lie outside the mask; since foundEntry gives both to every file, testing
// them would hide files from a plain search.
bool wanted(uint8_t entryAttr, uint8_t searchAttr) {
  constexpr uint8_t kOnlyWhenAsked = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (entryAttr & kOnlyWhenAsked & ~searchAttr) == 0;
}
}  // namespace

Lookup ImageDrive::find(const std::string& dir, const std::string& canon, std::string& location,
                        bool& isDirectory) const {
  bool unreadable = false;
  // d has to stay alive as long as e is used, because e points into the directory it holds.
  std::shared_ptr<const DiscDirectory> d = image_->directory(dir, unreadable);
  if (!d) return unreadable ? Lookup::kUnreadable : Lookup::kMissing;
  const DiscEntry* e = d->find(canon);
  if (!e) return Lookup::kMissing;
  location = join(dir, canon);
  isDirectory = e->isDirectory;
  return Lookup::kFound;
}

DosError ImageDrive::list(const std::string& dir, const SearchTemplate& pattern, uint8_t searchAttributes,
                          std::vector<FoundEntry>& out) const {
  out.clear();
  // Tested before the directory is fetched, so a label search succeeds with no entries even on a
  // path that does not exist.
  if (searchAttributes == kAttrVolumeLabel) return DosError::kNone;
  bool unreadable = false;
  std::shared_ptr<const DiscDirectory> d = image_->directory(dir, unreadable);
  if (!d) return unreadable ? DosError::kReadFault : DosError::kPathNotFound;
  // DOS shows "." and ".." in every directory but the root.
  if (dir != root_)
    for (const char* dots : {".", ".."}) {
      // Both dot entries are built from the directory's own record, so ".." shows the same time
      // and attributes as ".".
      FoundEntry f = foundEntry(dots, d->self);
      if (matchesTemplate(pattern, dots) && wanted(f.attribute, searchAttributes)) out.push_back(f);
    }
  // Entries keep the order the directory holds them in; no sorting is done here.
  for (const DiscEntry& e : d->entries) {
    if (!matchesTemplate(pattern, e.name)) continue;
    FoundEntry f = foundEntry(e.name, e);
    if (wanted(f.attribute, searchAttributes)) out.push_back(std::move(f));
  }
  return DosError::kNone;
}

DosError ImageDrive::entryAt(const std::string& location, DiscEntry& out) const {
  bool unreadable = false;
  // The root has no parent to be looked up in, so its entry comes from its own directory record.
  if (location == root_) {
    std::shared_ptr<const DiscDirectory> d = image_->directory(root_, unreadable);
    if (!d) return unreadable ? DosError::kReadFault : DosError::kPathNotFound;
    out = d->self;
    return DosError::kNone;
  }
  size_t slash = location.rfind('/');
  if (slash == std::string::npos) return DosError::kFileNotFound;
  // "/DIR/FILE.TXT" splits at 4 into "/DIR" and "FILE.TXT". For "/FILE.TXT" the slash is at 0 and
  // the part before it would be empty, so "/" is passed instead.
  std::shared_ptr<const DiscDirectory> d = image_->directory(slash == 0 ? "/" : location.substr(0, slash), unreadable);
  if (!d) return unreadable ? DosError::kReadFault : DosError::kPathNotFound;
  const DiscEntry* e = d->find(location.substr(slash + 1));
  if (!e) return DosError::kFileNotFound;
  // Copied out, since the directory that owns e may be released on return.
  out = *e;
  return DosError::kNone;
}

DosError ImageDrive::attributes(const std::string& location, uint16_t& out) const {
  DiscEntry e;
  if (DosError err = entryAt(location, e); err != DosError::kNone) return err;
  // Built by the same function as the search results, so both report the same attributes for an
  // entry.
  out = foundEntry(e.name, e).attribute;
  return DosError::kNone;
}

DosError ImageDrive::openFile(const std::string& location, const std::string& dosPath,
                              std::unique_ptr<OpenFile>& out) const {
  DiscEntry e;
  if (DosError err = entryAt(location, e); err != DosError::kNone) return err;
  if (e.isDirectory) return DosError::kAccessDenied;
  // Every handle reads the one open image: the descriptor is shared, and reads use pread only.
  UniqueFd fd(fcntl(image_->fd(), F_DUPFD_CLOEXEC, 0));
  // Running out of descriptors has its own DOS error; errno is read before another call can change
  // it.
  if (!fd.valid()) return errno == EMFILE ? DosError::kTooManyOpenFiles : DosError::kGeneralFailure;
  out = std::make_unique<OpenFile>(std::move(fd), AccessMode::kRead, dosPath, std::string(), dev_t(0), ino_t(0));
  // Without the extent the handle would not be tied to this file, as its descriptor covers the
  // whole image.
  out->setExtent(e.start, e.size);
  return DosError::kNone;
}

}  // namespace vpc
