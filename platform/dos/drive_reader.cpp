#include "platform/dos/drive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/drive_map.h"
#include "platform/host/unique_fd.h"

namespace vpc {

ssize_t ReaderFile::read(void* buffer, size_t count) {
  // Straight from the file, as the first read after a seek to a place is: a reader reads in
  // large pieces, and keeping a buffer for it would only cost a copy.
  file_->seekTo(file_->position());
  return file_->read(io_, static_cast<uint8_t*>(buffer), count);
}

DosError DriveReader::directory(const std::string& dosDirectory, std::string& location) const {
  std::vector<std::string> comps;
  size_t start = 0;
  while (start < dosDirectory.size()) {
    size_t end = dosDirectory.find('\\', start);
    if (end == std::string::npos) end = dosDirectory.size();
    if (end > start) {
      std::string canon = canonicalDosName(std::string_view(dosDirectory).substr(start, end - start));
      if (canon.empty() || canon == "." || canon == "..") return DosError::kPathNotFound;
      comps.push_back(std::move(canon));
    }
    start = end + 1;
  }
  return walkDrive(*drive_, comps, location);
}

DosError DriveReader::list(const std::string& location, uint8_t searchAttributes,
                           std::vector<FoundEntry>& out) const {
  SearchTemplate all;
  if (!makeSearchTemplate("*.*", all)) return DosError::kFileNotFound;
  return drive_->list(location, all, searchAttributes, out);
}

DosError DriveReader::open(const std::string& location, const std::string& name, ReaderFile& out) const {
  const std::string canon = canonicalDosName(name);
  if (canon.empty()) return DosError::kFileNotFound;
  if (drive_->openUsual(location, canon, out.file_)) return DosError::kNone;
  std::string at;
  bool isDirectory = false;
  switch (drive_->find(location, canon, at, isDirectory)) {
    case Lookup::kFound: break;
    case Lookup::kMissing: return DosError::kFileNotFound;
    case Lookup::kEscapes: return DosError::kAccessDenied;
    case Lookup::kUnreadable: return DosError::kReadFault;
  }
  if (isDirectory) return DosError::kAccessDenied;
  return openForReading(*drive_, at, canon, out.file_);
}

DosError openForReading(const Drive& drive, const std::string& location, const std::string& dosPath,
                        std::unique_ptr<OpenFile>& out) {
  const std::string host = drive.hostPath(location);
  if (host.empty()) return drive.openFile(location, dosPath, out);
  // The location has every link resolved, so the file itself must not be one; O_NONBLOCK keeps
  // a FIFO from hanging the open (it is refused below).
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0) return dosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return DosError::kAccessDenied;
  out = std::make_unique<OpenFile>(std::move(fd), AccessMode::kRead, dosPath, host, st.st_dev, st.st_ino);
  return DosError::kNone;
}

}  // namespace vpc
