#pragma once
// One DOS drive, whatever holds its files: a host directory or a disc image. DriveMap walks DOS
// paths through this interface one canonical component at a time, and DOS opens, lists and
// inspects entries through it, so nothing above DOS knows which kind a drive is.
//
// An entry is named by its location, a text only its drive reads: a canonical host path on a host
// directory drive, a path inside the image on an image drive.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/find_files.h"

namespace vpc {

class HostFileIo;
class OpenFile;

// kUnreadable: the directory's records cannot be read (a read fault).
enum class Lookup { kMissing, kFound, kEscapes, kUnreadable };

class Drive {
 public:
  virtual ~Drive() = default;

  // Every write, create, delete, rename or attribute change is refused.
  virtual bool readOnly() const = 0;
  // The root directory's location; empty when nothing stands behind the drive.
  virtual const std::string& root() const = 0;
  // The entry whose canonical DOS name is `canon` in directory `dir`.
  virtual Lookup find(const std::string& dir, const std::string& canon, std::string& location,
                      bool& isDirectory) const = 0;
  // The host path a new entry `canon` in `dir` gets; empty where nothing can be made.
  virtual std::string newEntry(const std::string& dir, const std::string& canon) const = 0;
  // The host file or directory at a location; empty when the entry has none, and its bytes come
  // only through openFile().
  virtual std::string hostPath(const std::string& location) const = 0;
  // The matching entries of a directory, sorted by name ("." and ".." first outside the root).
  virtual DosError list(const std::string& dir, const SearchTemplate& pattern, uint8_t searchAttributes,
                        std::vector<FoundEntry>& out) const = 0;
  // The DOS attributes of an existing entry.
  virtual DosError attributes(const std::string& location, uint16_t& out) const = 0;
  // Opens an existing file without a host path for reading.
  virtual DosError openFile(const std::string& location, const std::string& dosPath,
                            std::unique_ptr<OpenFile>& out) const = 0;
  // Opens the plain file `canon` of directory `dir` for reading without a lookup first, where the
  // drive can (the usual spelling of the name on a host directory): false leaves it to find().
  virtual bool openUsual(const std::string& /*dir*/, const std::string& /*canon*/,
                         std::unique_ptr<OpenFile>& /*out*/) const {
    return false;
  }
};

}  // namespace vpc
