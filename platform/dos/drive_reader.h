#pragma once
// A read-only drive read beside the machine, from host threads: the entries of its directories
// and the bytes of its files as find first / next and open, read and seek give them to a program,
// but without DOS's own state (no handles, disk transfer area or current directory) and without
// the critical error handler: a failure is only reported. For a tool that reads a disc ahead of
// its own work (mvscan). Any thread may call it at any time, beside the others and beside DOS:
// the drive behind it is only ever read, and each ReaderFile belongs to one thread at a time.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/dos/file_table.h"
#include "platform/dos/host_file_io.h"

namespace vpc {

// A file a DriveReader opened: reads and seeks as DOS makes them on a handle, each read straight
// from the file.
class ReaderFile {
 public:
  // Bytes read (0 at the end), or -1 with errno.
  ssize_t read(void* buffer, size_t count);
  DosError seek(SeekMethod method, int32_t offset, uint32_t& position) {
    return seekFile(*file_, method, offset, position);
  }

 private:
  friend class DriveReader;
  std::unique_ptr<OpenFile> file_;
  HostFileIo io_;
};

class DriveReader {
 public:
  explicit DriveReader(std::shared_ptr<const Drive> drive) : drive_(std::move(drive)) {}

  // The location of a directory named from the root ("" or "\GAMES\ARCADE").
  DosError directory(const std::string& dosDirectory, std::string& location) const;
  // Its entries as find first and next give them for "*.*" and the search attributes, "." and
  // ".." included outside the root.
  DosError list(const std::string& location, uint8_t searchAttributes, std::vector<FoundEntry>& out) const;
  // Opens the existing file `name` of the directory for reading.
  DosError open(const std::string& location, const std::string& name, ReaderFile& out) const;

 private:
  std::shared_ptr<const Drive> drive_;
};

// Opens an existing file of a drive for reading: through its host file, or through the drive
// where it has none. `dosPath` names it in messages.
DosError openForReading(const Drive& drive, const std::string& location, const std::string& dosPath,
                        std::unique_ptr<OpenFile>& out);

}  // namespace vpc
