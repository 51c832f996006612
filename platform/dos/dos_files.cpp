// The file calls of Dos: create, open, close, read, write, seek, commit, delete, attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos/dos.h"

namespace vpc {

namespace {
constexpr unsigned kNewFileMode = 0666;     // less the umask
constexpr unsigned kReadOnlyFileMode = 0444;
// Read-only takes all three write bits away, while making a file writable again in setAttributes
// gives back the owner's bit alone.
constexpr unsigned kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
// The higher bits of the access byte are dropped before the range check in open(): 0x42 is taken
// as 2.
constexpr uint8_t kAccessMask = 0x07;
constexpr size_t kCopyChunk = 256 * 1024;

// The owner's write bit alone decides: mode 0464 counts as read-only although the group may write.
bool readOnlyFile(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }
}  // namespace

// The last step of both open() and createFile(), which have already checked drive, file type and
// permissions. It fills handle only when the file is open, is a regular file and has a slot in the
// table.
DosError Dos::openResolved(const ResolvedPath& p, int flags, unsigned mode, AccessMode access, DosOperation op,
                           uint16_t& handle) {
  // A free handle first, so that a full table leaves no file behind.
  if (!handles_.hasFree()) return DosError::kTooManyOpenFiles;

  // The path has every link resolved, so the last component must not be one (a link planted
  // since would lead anywhere). O_NONBLOCK keeps a FIFO from hanging the open; it is refused below.
  flags |= O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  UniqueFd fd;
  // retry() gets the errno of the failed open and decides: true means try again, false means give
  // up with the code it left in fail.
  for (;;) {
    fd.reset(::open(p.hostPath.c_str(), flags, mode));
    if (fd.valid()) break;
    DosError fail;
    if (!retry(op, p.dosPath, p.hostPath, errno, fail)) return fail;
  }
  struct stat st;
  // The check is made on the descriptor, not the path, because the name may have come to mean
  // something else since the caller's stat.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return DosError::kAccessDenied;
  // O_NONBLOCK was wanted for the open alone. It is cleared here so that later reads and writes on
  // this descriptor block in the usual way.
  int fl = fcntl(fd.get(), F_GETFL);
  if (fl >= 0) fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  // O_TRUNC has just emptied the file, so whatever other handles hold buffered for it no longer
  // matches. Device and inode identify the file, whatever path it was opened by.
  if (flags & O_TRUNC) handles_.dropBuffers(st.st_dev, st.st_ino);
  auto file = std::make_unique<OpenFile>(std::move(fd), access, p.dosPath, p.hostPath, st.st_dev, st.st_ino);
  // A file on a read-only drive that does not reach past its first page would never be read
  // through the mapping: it is read from the file, without mapping it first.
  const bool mapWorthIt = !p.readOnlyDrive || uint64_t(st.st_size) > uint64_t(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, a 4096-byte file on a read-only drive is not mapped and one of 4097
  // bytes is. On a writable drive the size does not matter. A write-only handle has nothing to
  // read, so it gets no mapping.
  if (access != AccessMode::kWrite && io_->mayMap() && mapWorthIt) file->mapHead(uint64_t(st.st_size));
  return handles_.add(std::move(file), handle);
}

// Syncs the directory that holds the entry: "/a/b" gives "/a", "/a" gives "/", and a bare "a"
// gives ".". This is best effort, and neither a failed open nor a failed sync is reported to the
// caller.
void Dos::syncDirectoryOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) io_->fsync(fd.get());
}

// Opens the contents registered by presentInstead() under the file's own names. The handle gets a
// duplicate descriptor, so the one kept in presented_ stays there for later opens.
DosError Dos::openPresented(const ResolvedPath& p, int contents, uint16_t& handle) {
  if (!handles_.hasFree()) return DosError::kTooManyOpenFiles;
  UniqueFd fd(fcntl(contents, F_DUPFD_CLOEXEC, 0));
  struct stat st;
  // fstat runs only on a valid descriptor, so errno belongs to whichever of the two calls failed.
  if (!fd.valid() || fstat(fd.get(), &st) != 0) return dosErrorFromErrno(errno);
  return handles_.add(
      std::make_unique<OpenFile>(std::move(fd), AccessMode::kRead, p.dosPath, p.hostPath, st.st_dev, st.st_ino),
      handle);
}

// From here on, open() for reading gives these contents in place of the file's own. The path must
// already exist, and the entry is keyed by the resolved DOS path, the same key open() looks up. A
// second call for the same path replaces the first contents.
DosError Dos::presentInstead(const std::string& dosPath, UniqueFd contents) {
  ResolvedPath p;
  if (DosError e = drives_.resolve(dosPath, PathWant::kExisting, p); e != DosError::kNone) return e;
  if (p.isDirectory || !contents.valid()) return DosError::kAccessDenied;
  presented_[p.dosPath] = std::move(contents);
  return DosError::kNone;
}

DosError Dos::create(const std::string& path, uint16_t attributes, uint16_t& handle) {
  return createFile(path, attributes, false, handle);
}

DosError Dos::createNew(const std::string& path, uint16_t attributes, uint16_t& handle) {
  return createFile(path, attributes, true, handle);
}

// Shared by create() and createNew(), which differ only in what an existing file means: with
// mustBeNew it is an error, without it the file is emptied. The handle is open for reading and
// writing either way.
DosError Dos::createFile(const std::string& path, uint16_t attributes, bool mustBeNew, uint16_t& handle) {
  enter();
  machine_.noteActivity();
  if (attributes & (kAttrVolumeLabel | kAttrDirectory)) return DosError::kAccessDenied;
  ResolvedPath p;
  if (DosError e = drives_.resolve(path, PathWant::kExistingOrNew, p); e != DosError::kNone) return e;
  if (p.readOnlyDrive || p.isDirectory) return DosError::kAccessDenied;
  // This gives the usual answer early. O_EXCL below still covers a file that appears between
  // resolving the path and opening it.
  if (p.exists && mustBeNew) return DosError::kFileExists;
  forgetPresented(p.dosPath);
  if (p.exists) {
    struct stat st;
    // Tested here and not left to the host's open, because a host process with root rights could
    // truncate a read-only file without an error.
    if (stat(p.hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || readOnlyFile(st)) return DosError::kAccessDenied;
  }
  bool readOnly = attributes & kAttrReadOnly;
  int flags = O_RDWR | O_CREAT | (mustBeNew ? O_EXCL : O_TRUNC);
  // The mode counts only when the open creates the file. A new file made with 0444 can still be
  // written through this handle, since the host checks permissions at open time.
  DosError e = openResolved(p, flags, readOnly ? kReadOnlyFileMode : kNewFileMode,
                            AccessMode::kReadWrite, DosOperation::kCreate, handle);
  // Remembers that the directory entry is new too, so that syncEntryOf() later syncs the directory
  // and not just the file.
  if (e == DosError::kNone && !p.exists) handles_.get(handle)->setNewEntry(true);
  // The mode passed to open has no effect on a file that was already there, so its write bits are
  // taken away afterwards, through the descriptor. The handle itself stays writable.
  if (e == DosError::kNone && readOnly && p.exists) {
    struct stat st;
    if (fstat(handles_.get(handle)->fd(), &st) == 0) fchmod(handles_.get(handle)->fd(), st.st_mode & ~kAnyWrite);
  }
  return e;
}

DosError Dos::open(const std::string& path, uint8_t access, uint16_t& handle) {
  enter();
  machine_.noteActivity();
  uint8_t mode = access & kAccessMask;
  // Checked before the cast, so that a value above kReadWrite never becomes an AccessMode.
  if (mode > uint8_t(AccessMode::kReadWrite)) return DosError::kInvalidAccess;
  AccessMode am = AccessMode(mode);
  ResolvedPath p;
  if (DosError e = drives_.resolve(path, PathWant::kExisting, p); e != DosError::kNone) return e;
  if (p.isDirectory) return DosError::kAccessDenied;
  // A file without a host path is read through its drive object. This has to come before the stat,
  // which needs a host path.
  if (p.hostPath.empty()) return openOnDrive(p, am, handle);
  struct stat st;
  if (stat(p.hostPath.c_str(), &st) != 0) return dosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return DosError::kAccessDenied;
  if (am != AccessMode::kRead && (p.readOnlyDrive || readOnlyFile(st))) return DosError::kAccessDenied;
  // Registered contents serve readers only. An open for writing drops them and goes to the host
  // file, so that later readers see what was written there.
  if (auto it = presented_.find(p.dosPath); it != presented_.end()) {
    if (am == AccessMode::kRead) return openPresented(p, it->second.get(), handle);
    presented_.erase(it);
  }
  int flags = am == AccessMode::kRead ? O_RDONLY : am == AccessMode::kWrite ? O_WRONLY : O_RDWR;
  return openResolved(p, flags, 0, am, DosOperation::kOpen, handle);
}

// The counterpart of openResolved() for files without a host path: reading only, and the drive
// builds the OpenFile itself.
DosError Dos::openOnDrive(const ResolvedPath& p, AccessMode access, uint16_t& handle) {
  if (access != AccessMode::kRead) return DosError::kAccessDenied;
  if (!handles_.hasFree()) return DosError::kTooManyOpenFiles;
  std::unique_ptr<OpenFile> file;
  if (DosError e = drives_.drive(p.drive)->openFile(p.location, p.dosPath, file); e != DosError::kNone) return e;
  return handles_.add(std::move(file), handle);
}

// Reads through a private OpenFile that never enters the handle table, so no handle is used up.
// The descriptor "to" is not closed here, and after an error it keeps what was already written.
DosError Dos::copyFile(const std::string& dosPath, int to) const {
  ResolvedPath p;
  if (DosError e = drives_.resolve(dosPath, PathWant::kExisting, p); e != DosError::kNone) return e;
  if (p.isDirectory) return DosError::kAccessDenied;
  std::unique_ptr<OpenFile> file;
  if (DosError e = openForReading(*drives_.drive(p.drive), p.location, p.dosPath, file); e != DosError::kNone) return e;
  std::vector<uint8_t> chunk(kCopyChunk);
  for (;;) {
    ssize_t n = file->read(*io_, chunk.data(), chunk.size());
    // There is no retry() here, so an error of the medium is reported at once as a read fault.
    if (n < 0) return isDeviceError(errno) ? DosError::kReadFault : dosErrorFromErrno(errno);
    if (n == 0) return DosError::kNone;
    // The host may take less than it was offered: if 100000 of 262144 bytes go out, the next round
    // offers the remaining 162144.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, chunk.data() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return DosError::kWriteFault;
      done += w;
    }
  }
}

// Hands out a reader that works on the drive without going through Dos. It returns null for an
// unknown or writable drive, or when config_.fileIo is set.
std::shared_ptr<const DriveReader> Dos::driveReader(char letter) const {
  std::shared_ptr<const Drive> drive = drives_.sharedDrive(letter);
  if (!drive || !drive->readOnly() || config_.fileIo) return nullptr;
  const char upper = dosUpper(letter);
  // Contents set by presentInstead() are known only to Dos, and a separate reader would show the
  // drive's own file. One such entry on the drive is enough to refuse.
  for (const auto& [dosPath, contents] : presented_)
    if (!dosPath.empty() && dosPath[0] == upper) return nullptr;
  return std::make_shared<const DriveReader>(std::move(drive));
}

DosError Dos::close(uint16_t handle) {
  enter();
  machine_.noteActivity();
  return handles_.take(handle) ? DosError::kNone : DosError::kInvalidHandle;
}

DosError Dos::read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  enter();
  machine_.noteActivity();
  DosError e;
  OpenFile* f = lookup(handle, e);
  if (!f) return e;
  if (!f->canRead()) return DosError::kAccessDenied;
  // The short way: true means the whole count came from the buffer. Otherwise the loop below asks
  // the file, where fewer bytes than asked, or 0 at the end, still count as success.
  if (f->readBuffered(static_cast<uint8_t*>(buffer), count)) {
    done = count;
    return DosError::kNone;
  }
  for (;;) {
    ssize_t n = f->read(*io_, static_cast<uint8_t*>(buffer), count);
    if (n >= 0) {
      done = uint16_t(n);
      return DosError::kNone;
    }
    if (!retry(DosOperation::kRead, f->dosPath(), f->hostPath(), errno, e)) return e;
  }
}

DosError Dos::write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  enter();
  machine_.noteActivity();
  DosError e;
  OpenFile* f = lookup(handle, e);
  if (!f) return e;
  if (!f->canWrite()) return DosError::kAccessDenied;
  // Done before the file changes, and for the truncation below as well, so that no handle on the
  // same file goes on serving old bytes.
  if (!f->isDevice()) handles_.dropBuffers(f->dev(), f->ino());
  if (count == 0) {
    while (f->truncate(*io_) != 0)
      if (!retry(DosOperation::kTruncate, f->dosPath(), f->hostPath(), errno, e)) return e;
    done = 0;
    return DosError::kNone;
  }
  for (;;) {
    // A short write is passed on as success with done below count; the caller has to compare the
    // two.
    ssize_t n = f->write(*io_, static_cast<const uint8_t*>(buffer), count);
    if (n >= 0) {
      done = uint16_t(n);
      return DosError::kNone;
    }
    if (!retry(DosOperation::kWrite, f->dosPath(), f->hostPath(), errno, e)) return e;
  }
}

DosError Dos::seek(uint16_t handle, SeekMethod method, int32_t offset, uint32_t& position) {
  enter();
  machine_.noteActivity();
  DosError e;
  OpenFile* f = lookup(handle, e);
  if (!f) return e;
  return seekFile(*f, method, offset, position);
}

// Syncs the file's contents, with fdatasync when dataOnly is set. The directory entry of a new
// file is not part of this; syncEntryOf() sees to that.
DosError Dos::commit(uint16_t handle, bool dataOnly) {
  enter();
  machine_.noteActivity();
  DosError e;
  OpenFile* f = lookup(handle, e);
  if (!f) return e;
  if (f->isDevice()) return DosError::kNone;
  while ((dataOnly ? io_->fdatasync(f->fd()) : io_->fsync(f->fd())) != 0) {
    if (errno == EINVAL || errno == EROFS) break;  // nothing to make durable
    if (!retry(DosOperation::kCommit, f->dosPath(), f->hostPath(), errno, e)) return e;
  }
  // Clears the mark that commitTogether() looks at, so a disk reset without named handles passes
  // over this file until it changes again.
  f->synced();
  return DosError::kNone;
}

// The flag comes from createFile() and is cleared here, so the directory is synced once for a new
// file and not at each disk reset.
void Dos::syncEntryOf(OpenFile& f) {
  if (!f.newEntry()) return;
  syncDirectoryOf(f.hostPath());
  f.setNewEntry(false);
}

DosError Dos::remove(const std::string& path) {
  enter();
  machine_.noteActivity();
  ResolvedPath p;
  if (DosError e = drives_.resolve(path, PathWant::kExisting, p); e != DosError::kNone) return e;
  if (p.readOnlyDrive || p.isDirectory) return DosError::kAccessDenied;
  struct stat st;
  if (stat(p.hostPath.c_str(), &st) != 0) return dosErrorFromErrno(errno);
  // The host's unlink looks at the permissions of the directory, not of the file, so without this
  // test a read-only file would be deleted.
  if (!S_ISREG(st.st_mode) || readOnlyFile(st)) return DosError::kAccessDenied;
  while (unlink(p.hostPath.c_str()) != 0) {
    DosError e;
    if (!retry(DosOperation::kDelete, p.dosPath, p.hostPath, errno, e)) return e;
  }
  forgetPresented(p.dosPath);
  return DosError::kNone;
}

DosError Dos::rename(const std::string& from, const std::string& to, bool replaceExisting) {
  enter();
  machine_.noteActivity();
  ResolvedPath a, b;
  if (DosError e = drives_.resolve(from, PathWant::kExisting, a); e != DosError::kNone) return e;
  if (DosError e = drives_.resolve(to, PathWant::kExistingOrNew, b); e != DosError::kNone) return e;
  if (a.drive != b.drive) return DosError::kNotSameDevice;
  if (a.readOnlyDrive || a.isDirectory) return DosError::kAccessDenied;
  if (b.exists) {
    if (a.hostPath == b.hostPath) return DosError::kNone;
    struct stat st;
    // The host's rename replaces an existing target without asking, so each reason to refuse has
    // to be tested before it.
    if (!replaceExisting || stat(b.hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || readOnlyFile(st))
      return DosError::kAccessDenied;
  }
  while (::rename(a.hostPath.c_str(), b.hostPath.c_str()) != 0) {
    DosError e;
    if (!retry(DosOperation::kRename, a.dosPath, a.hostPath, errno, e)) return e;
  }
  // The old name no longer exists and the new one now stands for other data, so contents
  // registered for either would be wrong.
  forgetPresented(a.dosPath);
  forgetPresented(b.dosPath);
  // A finished file put over the old one: the directory entry is made durable too, so a power
  // cut cannot bring the old file back.
  if (replaceExisting) syncDirectoryOf(b.hostPath);
  return DosError::kNone;
}

DosError Dos::getAttributes(const std::string& path, uint16_t& attributes) {
  enter();
  machine_.noteActivity();
  ResolvedPath p;
  if (DosError e = drives_.resolve(path, PathWant::kExisting, p); e != DosError::kNone) return e;
  // The drive object answers, not a stat on the host path, so files without a host path work too.
  return drives_.drive(p.drive)->attributes(p.location, attributes);
}

DosError Dos::setAttributes(const std::string& path, uint16_t attributes) {
  enter();
  machine_.noteActivity();
  if (attributes & (kAttrVolumeLabel | kAttrDirectory)) return DosError::kAccessDenied;
  ResolvedPath p;
  if (DosError e = drives_.resolve(path, PathWant::kExisting, p); e != DosError::kNone) return e;
  if (p.readOnlyDrive) return DosError::kAccessDenied;
  struct stat st;
  if (stat(p.hostPath.c_str(), &st) != 0) return dosErrorFromErrno(errno);
  // Hidden, system and archive have no host counterpart; directories keep their permissions.
  if (!S_ISREG(st.st_mode)) return DosError::kNone;
  // Read-only turns 0664 into 0444, and clearing it again gives 0644, because only the owner's bit
  // comes back.
  mode_t mode = (attributes & kAttrReadOnly) ? (st.st_mode & ~kAnyWrite) : (st.st_mode | S_IWUSR);
  // st_mode also carries the file type; the mask leaves just the permission bits for chmod.
  while (chmod(p.hostPath.c_str(), mode & 07777) != 0) {
    DosError e;
    if (!retry(DosOperation::kAttributes, p.dosPath, p.hostPath, errno, e)) return e;
  }
  return DosError::kNone;
}

}  // namespace vpc
