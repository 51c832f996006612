/*
 * Opens an ISO 9660 image or disc device for reading and answers directory lookups in DOS names.
 * Opening checks the volume descriptor and the root record, and callers that name the same
 * unchanged file share one image. A lookup works from the root down to the wanted directory and
 * caches each one it reads, sorted by name. Records are decoded from the raw bytes, and one that
 * fails its checks is skipped without failing its directory. One lock guards the process-wide
 * table of images; another, in each image, guards the library handle and the directory cache.
 */
#include "platform/dos/disc_image.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_names.h"
#include "platform/dos/find_files.h"

namespace vpc {

struct DiscImage::Handle {
  iso9660_t* iso = nullptr;
  // The pointer is still null when the library refused the image and open() gives up, hence the
  // test.
  ~Handle() {
    if (iso) iso9660_close(iso);
  }
};

namespace {
constexpr uint64_t kSector = DiscImage::kSectorSize;
// The system area and the primary volume descriptor: an image shorter than this is cut short.
constexpr uint64_t kVolumeDescriptorsEnd = 17 * kSector;
// A directory larger than this is not one a disc holds (it would be some 300,000 files).
constexpr uint32_t kMaxDirectoryBytes = 16u << 20;
// Offsets in a directory record (see the header).
constexpr size_t kRecLength = 0x00, kRecAttributeSectors = 0x01, kRecExtent = 0x02, kRecSize = 0x0A,
                 kRecTime = 0x12, kRecFlags = 0x19, kRecUnitSize = 0x1A, kRecGap = 0x1B, kRecNameLength = 0x20,
                 kRecName = 0x21;
// The root directory's record in the primary volume descriptor (its name is one byte).
constexpr size_t kRootRecordLength = 34;
// entryOf() may read 34 bytes from this field on, so they have to lie inside the descriptor that
// open() has on its stack.
static_assert(offsetof(iso9660_pvd_t, root_directory_record) + kRootRecordLength <= sizeof(iso9660_pvd_t));
constexpr uint8_t kFlagHidden = 0x01, kFlagDirectory = 0x02, kFlagMoreExtents = 0x80;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The library's messages would reach the caller's screen; every failure here has its own report.
void quietLog(cdio_log_level_t, const char*) {}

// Maps a file's identity to its image. The pointers are weak, so the table keeps no image alive;
// the mutex guards the map.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<const DiscImage>> open;
};
Registry& registry() {
  static Registry r;
  return r;
}

// "README.TXT;1" -> "README.TXT", "NOEXT.;1" -> "NOEXT"; empty when not an 8.3 name.
std::string dosNameOf(const std::string& recorded) {
  return canonicalDosName(std::string_view(recorded).substr(0, recorded.find(';')));
}

// One record, which must fit in `room` bytes; false when it is not one DOS shows.
bool entryOf(const uint8_t* rec, size_t room, DiscEntry& out, bool& isDot) {
  isDot = false;
  // The first test makes sure the fixed part can be read at all; the other two keep the record's
  // own length between that fixed part and the room left.
  if (room < kRecName || rec[kRecLength] < kRecName || rec[kRecLength] > room) return false;
  const uint8_t nameLength = rec[kRecNameLength];
  if (nameLength == 0 || size_t(kRecName) + nameLength > rec[kRecLength]) return false;
  const uint8_t flags = rec[kRecFlags];
  // The one-byte names 0 and 1 stand for the directory itself and its parent. They get no DOS
  // name, so out.name is left as it was; the root record in the volume descriptor comes through
  // this way too.
  if (nameLength == 1 && (rec[kRecName] == 0 || rec[kRecName] == 1)) isDot = true;
  if ((flags & kFlagMoreExtents) || rec[kRecUnitSize] != 0 || rec[kRecGap] != 0) return false;
  if (!isDot) {
    // The name is taken by its length: the library's iso9660_dir_to_name() reads on to a zero
    // byte, past the name into the system use area (and past the record on a damaged disc).
    out.name = dosNameOf(std::string(reinterpret_cast<const char*>(rec + kRecName), nameLength));
    if (out.name.empty()) return false;
  }
  out.isDirectory = flags & kFlagDirectory;
  out.hidden = flags & kFlagHidden;
  // Turns a sector number into a byte offset, past any attribute sectors: extent 20 with none
  // gives 20 * 2048 = 40960. The sum is widened to 64 bits first, as the product can exceed 32.
  out.start = (uint64_t(le32(rec + kRecExtent)) + rec[kRecAttributeSectors]) * kSector;
  out.size = le32(rec + kRecSize);
  struct tm when {};
  // A record whose time cannot be converted is still listed, stamped from time 0.
  if (iso9660_get_dtime(reinterpret_cast<const iso9660_dtime_t*>(rec + kRecTime), false, &when))
    dosTimeStamp(timegm(&when), out.time, out.date);
  else
    dosTimeStamp(0, out.time, out.date);
  return true;
}

// "/A/B" gives "/A" with last "B", and "/A" gives "/" with last "A". The path has to start with a
// slash: directory() counts on each parent being shorter until it reaches "/".
std::string parentOf(const std::string& path, std::string& last) {
  size_t slash = path.rfind('/');
  last = path.substr(slash + 1);
  return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

const DiscEntry* DiscDirectory::find(const std::string& canon) const {
  // The binary search needs the order readDirectory() sorts into, and canon in the same form as
  // the stored names. The result points into entries, so it lasts only as long as this directory.
  auto it = std::lower_bound(entries.begin(), entries.end(), canon,
                             [](const DiscEntry& e, const std::string& n) { return e.name < n; });
  return it != entries.end() && it->name == canon ? &*it : nullptr;
}

std::shared_ptr<const DiscImage> DiscImage::open(const std::string& path, std::string& why) {
  cdio_log_set_handler(quietLog);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  // Device, inode, size and modification time are part of the key, so a file replaced or rewritten
  // under the same path gets a new image and not the old one's cached directories.
  const std::string key = path + '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
                          std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
                          std::to_string(st.st_mtim.tv_nsec);
  Registry& r = registry();
  // Held until the return, so two callers opening the same file at once end up with one image.
  std::lock_guard<std::mutex> lock(r.mutex);
  // A key seen for the first time, or one whose image is gone, yields null here and the image is
  // opened below.
  if (auto shared = r.open[key].lock()) return shared;

  off_t end = lseek(fd.get(), 0, SEEK_END);  // a block device has no st_size
  if (end < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  // 17 sectors of 2048 bytes are 34816 bytes. The test on end above has to come first, since a
  // negative value would turn into a huge unsigned one.
  if (uint64_t(end) < kVolumeDescriptorsEnd) {
    why = "cut short in its volume descriptors (" + std::to_string(end) + " bytes): not an ISO 9660 image";
    return nullptr;
  }
  std::shared_ptr<DiscImage> image(new DiscImage());
  image->path_ = path;
  image->size_ = uint64_t(end);
  image->fd_ = std::move(fd);
  image->iso_ = std::make_unique<Handle>();
  image->iso_->iso = iso9660_open_ext(path.c_str(), ISO_EXTENSION_NONE);
  iso9660_pvd_t pvd;
  if (!image->iso_->iso || !iso9660_ifs_read_pvd(image->iso_->iso, &pvd)) {
    why = "not an ISO 9660 image (no primary volume descriptor)";
    return nullptr;
  }
  bool dot = false;
  const auto* rootRecord = reinterpret_cast<const uint8_t*>(&pvd.root_directory_record);
  if (!entryOf(rootRecord, kRootRecordLength, image->root_, dot) || !image->root_.isDirectory) {
    why = "its root directory record is damaged";
    return nullptr;
  }
  if (image->root_.start + image->root_.size > image->size_) {
    why = "its root directory lies beyond the end of the image";
    return nullptr;
  }
  // Entered only after every check has passed, so a refused image is never shared and the next
  // call tries again.
  r.open[key] = image;
  return image;
}

// Defined here because destroying iso_ needs the complete Handle, which only this source file has.
DiscImage::~DiscImage() = default;

// Both calls in directory() hold mutex_, as the reads share one library handle. lineage holds the
// start offsets of the directories above this one; self is added to the local copy.
std::shared_ptr<const DiscDirectory> DiscImage::readDirectory(const DiscEntry& self, std::vector<uint64_t> lineage,
                                                              bool& unreadable) const {
  // Stays true through each early return, so a null result from here means a failed read and not a
  // missing directory.
  unreadable = true;
  if (self.size > kMaxDirectoryBytes || self.start + self.size > size_) return nullptr;
  // Rounds up to whole sectors: 2049 bytes take 2. An empty directory takes none and skips the
  // read.
  const uint32_t sectors = uint32_t((uint64_t(self.size) + kSector - 1) / kSector);
  std::vector<uint8_t> bytes(size_t(sectors) * kSector);
  if (sectors > 0 &&
      iso9660_iso_seek_read(iso_->iso, bytes.data(), lsn_t(self.start / kSector), sectors) != long(bytes.size()))
    return nullptr;
  unreadable = false;
  auto dir = std::make_shared<DiscDirectory>();
  dir->self = self;
  lineage.push_back(self.start);
  for (size_t at = 0; at < self.size;) {
    const size_t sectorEnd = (at / kSector + 1) * kSector;
    const uint8_t length = bytes[at];
    // A record does not cross a sector's end, so a zero length or one that would cross it means
    // the rest is filler. At offset 2000 the scan goes on at 2048, which also keeps it from
    // standing still on a zero.
    if (length == 0 || at + length > sectorEnd) {
      at = sectorEnd;
      continue;
    }
    DiscEntry e;
    bool isDot = false;
    // A subdirectory that starts where one of its ancestors does is dropped; otherwise a damaged
    // disc could lead a tree walk round in a circle.
    if (entryOf(&bytes[at], sectorEnd - at, e, isDot) && !isDot &&
        !(e.isDirectory && std::find(lineage.begin(), lineage.end(), e.start) != lineage.end()))
      dir->entries.push_back(std::move(e));
    at += length;
  }
  // The first record of a name wins, as on a directory that holds it twice.
  std::stable_sort(dir->entries.begin(), dir->entries.end(),
                   [](const DiscEntry& a, const DiscEntry& b) { return a.name < b.name; });
  // Equal names can come from versions, as "A.TXT;1" and "A.TXT;2" both become "A.TXT". The stable
  // sort keeps them in disc order, so unique() leaves the first.
  dir->entries.erase(std::unique(dir->entries.begin(), dir->entries.end(),
                                 [](const DiscEntry& a, const DiscEntry& b) { return a.name == b.name; }),
                     dir->entries.end());
  dir->lineage = std::move(lineage);
  return dir;
}

// Null with unreadable false means there is no such directory; null with it true means it could
// not be read. Names in the path must already be in canonical form. Failures are not cached, so a
// later call reads again.
std::shared_ptr<const DiscDirectory> DiscImage::directory(const std::string& path, bool& unreadable) const {
  unreadable = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = directories_.find(path); it != directories_.end()) return it->second;
  }
  std::shared_ptr<const DiscDirectory> dir;
  if (path == "/") {
    std::lock_guard<std::mutex> lock(mutex_);
    dir = readDirectory(root_, {}, unreadable);
  } else {
    std::string last;
    std::string parentPath = parentOf(path, last);
    // Called without the lock, because the call takes mutex_ itself and a std::mutex cannot be
    // locked twice by one thread. "/A/B" asks for "/A", which asks for "/".
    std::shared_ptr<const DiscDirectory> parent = directory(parentPath, unreadable);
    if (!parent) return nullptr;
    const DiscEntry* e = parent->find(last);
    if (!e || !e->isDirectory) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    dir = readDirectory(*e, parent->lineage, unreadable);
  }
  if (!dir) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // Another thread may have read the same directory in between; emplace() then keeps the earlier
  // one and both callers get that.
  return directories_.emplace(path, dir).first->second;
}

}  // namespace vpc
