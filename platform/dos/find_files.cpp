/*
 * Turns a host directory into the entries a DOS search reports, and carries one entry to and from
 * the record kept in a program's memory. listMatches filters host names through the template,
 * looks up the survivors and passes them to entryFor, which converts mode and time with
 * dosAttributes and dosTimeStamp. FindData::encode and decode are mirror images: a field moved in
 * one has to move in the other.
 */
#include "platform/dos/find_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/dos/drive_map.h"

namespace vpc {

namespace {
// Written byte by byte, low byte first, so the result depends on neither the host's byte order nor
// the alignment of p: 0x1234 is stored as 34 12.
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, uint16_t(v));
  put16(p + 2, uint16_t(v >> 16));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return get16(p) | (uint32_t(get16(p + 2)) << 16); }

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// The DOS time stamp of the host time met last: the files of a directory were mostly written
// within the same few seconds, and local time is not free to work out (a lock every thread shares).
struct RecentStamp {
  time_t host = 0;
  uint16_t time = 0, date = 0;
  bool known = false;
};

FoundEntry entryFor(const std::string& name, const struct stat& st, RecentStamp& stamp) {
  FoundEntry e;
  e.name = name;
  e.attribute = dosAttributes(st.st_mode);
  // The known flag is needed because 0 is a valid host time and would otherwise match a stamp that
  // was never filled.
  if (!stamp.known || stamp.host != st.st_mtime) {
    dosTimeStamp(st.st_mtime, stamp.time, stamp.date);
    stamp.host = st.st_mtime;
    stamp.known = true;
  }
  e.time = stamp.time;
  e.date = stamp.date;
  // Held at the 32-bit maximum instead of wrapping: a file of 5 GiB shows as 0xFFFFFFFF, not as 1
  // GiB.
  e.size = S_ISDIR(st.st_mode) ? 0 : uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
  return e;
}

// An entry is rejected if it has a hidden, system or directory bit that the search did not name. A
// hidden directory therefore needs both bits in searchAttr.
bool wanted(uint8_t entryAttr, uint8_t searchAttr) {
  constexpr uint8_t kOnlyWhenAsked = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (entryAttr & kOnlyWhenAsked & ~searchAttr) == 0;
}
}  // namespace

void FindData::encode(uint8_t* dta) const {
  std::copy(state.begin(), state.end(), dta);
  dta[kDtaAttribute] = entry.attribute;
  put16(dta + kDtaTime, entry.time);
  put16(dta + kDtaDate, entry.date);
  put32(dta + kDtaSize, entry.size);
  // Clearing the whole field first ends the name with a zero and removes the tail of a longer name
  // from an earlier result. The copy stops one byte short of the field to keep that zero.
  std::fill(dta + kDtaName, dta + kDtaName + kDtaNameLength, 0);
  std::copy_n(entry.name.begin(), std::min(entry.name.size(), kDtaNameLength - 1), dta + kDtaName);
}

FindData FindData::decode(const uint8_t* dta) {
  FindData f;
  std::copy(dta, dta + kDtaStateLength, f.state.begin());
  f.entry.attribute = dta[kDtaAttribute];
  f.entry.time = get16(dta + kDtaTime);
  f.entry.date = get16(dta + kDtaDate);
  f.entry.size = get32(dta + kDtaSize);
  const uint8_t* name = dta + kDtaName;
  // The record comes from raw bytes, so the name may have no terminator; find then returns the end
  // of the field and the name takes its full length.
  f.entry.name.assign(name, std::find(name, name + kDtaNameLength, 0));
  return f;
}

uint32_t FindData::searchNumber() const { return get32(state.data() + kDtaStateSearch); }

// For 2024-03-15 13:45:30 the time is 13 << 11 | 45 << 5 | 15 = 0x6DAF and the date is 44 << 9 | 3
// << 5 | 15 = 0x586F. Odd seconds round down.
void dosTimeStamp(time_t t, uint16_t& time, uint16_t& date) {
  tm local{};
  localtime_r(&t, &local);
  int year = local.tm_year + 1900;
  // Earlier years become 1980-01-01 00:00:00. Month and day count from 1, so an all-zero date
  // would not be a real day.
  if (year < 1980) {
    time = 0;
    date = (1 << 5) | 1;
    return;
  }
  // The year has seven bits, so 1980 + 127 is the last one; later times become 2107-12-31
  // 23:59:58.
  if (year > 2107) {
    time = uint16_t((23 << 11) | (59 << 5) | 29);
    date = uint16_t((127 << 9) | (12 << 5) | 31);
    return;
  }
  // A leap second can arrive as 60, which would halve to 30, one past the highest valid value of
  // 29.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
  date = uint16_t(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

uint8_t dosAttributes(unsigned mode) {
  if (S_ISDIR(mode)) return kAttrDirectory;
  return uint8_t(kAttrArchive | ((mode & S_IWUSR) ? 0 : kAttrReadOnly));
}

std::vector<FoundEntry> listMatches(const std::string& root, const std::string& hostDir,
                                    const SearchTemplate& pattern, uint8_t searchAttributes) {
  std::vector<FoundEntry> out;
  // An exact comparison: the label bit combined with other bits still runs an ordinary search.
  if (searchAttributes == kAttrVolumeLabel) return out;
  std::unique_ptr<DIR, DirCloser> d(opendir(hostDir.c_str()));
  if (!d) return out;
  struct stat st;
  RecentStamp stamps;
  // DOS shows "." and ".." in every directory but the root.
  if (hostDir != root && stat(hostDir.c_str(), &st) == 0) {
    for (const char* dots : {".", ".."}) {
      FoundEntry e = entryFor(dots, st, stamps);
      if (matchesTemplate(pattern, dots) && wanted(e.attribute, searchAttributes)) out.push_back(e);
    }
  }
  // Marks where the real names begin, so that sorting leaves the dot entries in front. An index
  // stays valid when push_back reallocates; an iterator would not.
  size_t firstName = out.size();
  while (dirent* de = readdir(d.get())) {
    std::string canon = canonicalDosName(de->d_name);
    if (canon.empty() || !matchesTemplate(pattern, canon)) continue;
    // Looked up beside the open directory: no walk from the root for every entry.
    if (fstatat(dirfd(d.get()), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A link is listed under its own name but with its target's type, size and time, because stat
    // overwrites st. A dangling link fails in realpath and is skipped.
    if (S_ISLNK(st.st_mode)) {
      std::string path = hostDir + "/" + de->d_name;
      char buf[PATH_MAX];
      if (!realpath(path.c_str(), buf) || !pathWithin(root, buf) || stat(buf, &st) != 0) continue;
    }
    // Pipes, sockets and devices have no DOS counterpart here and are left out.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    FoundEntry e = entryFor(canon, st, stamps);
    if (wanted(e.attribute, searchAttributes)) out.push_back(std::move(e));
  }
  // Sorting has to come before the removal of duplicates below, since std::unique compares
  // neighbours only.
  std::sort(out.begin() + long(firstName), out.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  // Two host names that differ only in case are one DOS name.
  out.erase(std::unique(out.begin() + long(firstName), out.end(),
                        [](const FoundEntry& a, const FoundEntry& b) { return a.name == b.name; }),
            out.end());
  return out;
}

}  // namespace vpc
