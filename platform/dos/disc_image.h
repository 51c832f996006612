#pragma once
// An ISO 9660 disc image, from a file or a CD-ROM device, read with libiso9660: the library checks
// the primary volume descriptor when the image is opened, and each directory's records are read
// (and kept) when a path first leads into it, so a disc of many files costs nothing at launch.
//
// Only the primary names are offered: Joliet and Rock Ridge names are not DOS names. A directory
// is a run of 2048-byte sectors holding directory records, none crossing a sector's end (a
// length of 0 pads to the next sector). Each record, as the library's iso9660_dir_t lays it out:
//   00h length of the record     01h sectors of extended attributes before the data
//   02h first sector (both-endian 32-bit)   0Ah data length in bytes (both-endian 32-bit)
//   12h recording date and time (7 bytes)   19h flags: 01h hidden, 02h directory, 80h more
//   1Ah file unit size, 1Bh interleave gap (0: not interleaved)   20h name length, 21h name
// Names are "NAME.EXT;1"; the version suffix and a lone trailing "." are not part of the DOS name.
//
// Nothing read is trusted: a record that does not fit its sector, a name that is not an 8.3 name,
// a file in several extents or interleaved, or a directory that is one of its own ancestors is
// left out; a directory whose records lie beyond the image's end cannot be read (a read fault);
// a file whose data does, reads up to the end and then fails.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/unique_fd.h"

namespace vpc {

struct DiscEntry {
  std::string name;  // canonical DOS name
  bool isDirectory = false;
  bool hidden = false;
  uint64_t start = 0;  // where its data begins in the image, in bytes
  uint32_t size = 0;
  uint16_t time = 0;  // DOS packed time and date
  uint16_t date = 0;
};

struct DiscDirectory {
  DiscEntry self;                  // its own record ("." and ".." show its time)
  std::vector<DiscEntry> entries;  // sorted by name, one per DOS name
  std::vector<uint64_t> lineage;   // the starts of the directories from the root to this one

  const DiscEntry* find(const std::string& canon) const;
};

class DiscImage {
 public:
  static constexpr uint32_t kSectorSize = 2048;

  // Opens an image once per program: another open of the same file while this one lives shares
  // it. Null with the reason in `why` when the file is not an ISO 9660 image.
  static std::shared_ptr<const DiscImage> open(const std::string& path, std::string& why);
  ~DiscImage();
  DiscImage(const DiscImage&) = delete;
  DiscImage& operator=(const DiscImage&) = delete;

  // The directory at a path inside the image ("/", "/DIR/SUB" in canonical names); null when no
  // such directory exists, and `unreadable` set when it exists but its records cannot be read.
  std::shared_ptr<const DiscDirectory> directory(const std::string& path, bool& unreadable) const;

  // A descriptor on the image for reading file data (shared: read it with pread only).
  int fd() const { return fd_.get(); }
  uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }

 private:
  struct Handle;
  DiscImage() = default;

  std::shared_ptr<const DiscDirectory> readDirectory(const DiscEntry& self, std::vector<uint64_t> lineage,
                                                     bool& unreadable) const;

  std::string path_;
  UniqueFd fd_;
  uint64_t size_ = 0;
  std::unique_ptr<Handle> iso_;
  DiscEntry root_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::shared_ptr<const DiscDirectory>> directories_;
};

}  // namespace vpc
