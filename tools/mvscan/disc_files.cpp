/*
 * Reads directories, file starts and archives by two routes: DOS calls, whose data passes through
 * a block in DOS memory and is copied out with FromMachine, and a ReaderFile read straight into
 * host memory. Both routes share MakeDiscEntry and SortEntries for listings, and both archive
 * readers serve the ArchiveBytes interface, so a caller gets entries and bytes in the same form
 * from either.
 */
#include "tools/mvscan/disc_files.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "line/dosfile/dos_abi.h"

namespace mv::scan {

namespace {
// DOS records are little-endian: the bytes 34h 12h give 1234h.
uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Long(const uint8_t* p) { return uint32_t(Word(p)) | uint32_t(Word(p + 2)) << 16; }
}  // namespace

// `directory` must not be empty, since its last character is looked at. New entries are added to
// those already in `entries`, and the whole vector is then sorted. After an error the entries
// found so far stay in it.
uint16_t ListDirectory(DosIo& dos, const std::string& directory, std::vector<DiscEntry>& entries) {
  DosBlock dta(dos, kDtaLength);
  if (!dta.ok()) return dta.error();
  // Find first and find next write their record to the current DTA, so the caller's is kept here
  // and set again before the block goes out of scope.
  const vpc::FarPtr saved = dos.Dta();
  dos.SetDta(dta.at());
  std::string pattern = directory;
  if (pattern.back() != '\\') pattern += '\\';
  pattern += "*.*";
  uint16_t e = dos.FindFirst(pattern, kListAttributes);
  while (e == kDosDone) {
    std::array<uint8_t, kDtaLength> record{};
    // The record has to be copied out before FindNext, which puts the next one in the same place.
    dos.FromMachine(record, dta.at());
    const uint8_t* nameAt = record.data() + kDtaName;
    // The name ends at its NUL, or at the last byte of the field if none comes earlier, so the
    // view never runs past the record.
    const std::string_view name(reinterpret_cast<const char*>(nameAt),
                                size_t(std::find(nameAt, nameAt + kDtaNameLength - 1, uint8_t{0}) - nameAt));
    DiscEntry entry;
    if (MakeDiscEntry(name, record[kDtaAttribute], Word(record.data() + kDtaDate), Long(record.data() + kDtaSize), entry))
      entries.push_back(std::move(entry));
    e = dos.FindNext();
  }
  dos.SetDta(saved);
  SortEntries(entries);
  // These two codes are how a search ends, or finds nothing at all; any other code is a real error
  // and goes to the caller.
  return e == kDosNoMoreFiles || e == kDosFileNotFound ? uint16_t(kDosDone) : e;
}

bool MakeDiscEntry(std::string_view name, uint8_t attribute, uint16_t date, uint32_t size, DiscEntry& out) {
  if (name.empty() || name == "." || name == "..") return false;
  out.name.assign(name);
  for (char& c : out.name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  out.directory = (attribute & kDosAttrDirectory) != 0;
  out.date = date;
  out.size = size;
  return true;
}

void SortEntries(std::vector<DiscEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const DiscEntry& a, const DiscEntry& b) { return a.name < b.name; });
}

uint16_t ReadFileStart(DosIo& dos, const std::string& path, size_t limit, std::string& bytes) {
  bytes.clear();
  uint16_t handle = kDosClosedHandle;
  if (uint16_t e = dos.Open(path, kDosReadOnly, handle)) return e;
  DosBlock buffer = CopyBuffer(dos, limit);
  // A failed buffer skips the loop but still reaches the Close below.
  uint16_t e = buffer.ok() ? uint16_t(kDosDone) : buffer.error();
  while (e == kDosDone && bytes.size() < limit) {
    uint16_t done = 0;
    uint16_t piece = uint16_t(std::min(buffer.size(), limit - bytes.size()));
    e = dos.Read(handle, buffer.at(), piece, done);
    // A short transfer still delivered `done` bytes: they are kept, and the loop goes on until a
    // read gives none.
    if (e == kDosShortTransfer) e = kDosDone;
    if (e != kDosDone || done == 0) break;
    size_t at = bytes.size();
    bytes.resize(at + done);
    dos.FromMachine(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()) + at, done), buffer.at());
  }
  dos.Close(handle);
  return e;
}

bool ReadStart(vpc::ReaderFile& file, size_t limit, std::string& bytes) {
  bytes.clear();
  while (bytes.size() < limit) {
    const size_t at = bytes.size();
    // Grows by one chunk to make room for the read, then shrinks to what came. With a read of 100
    // bytes at 0, the size goes to the chunk's and back to 100.
    bytes.resize(std::min(limit, at + kCopyChunk));
    ssize_t got = file.read(bytes.data() + at, bytes.size() - at);
    if (got < 0) return false;
    bytes.resize(at + size_t(got));
    if (got == 0) break;
  }
  return true;
}

std::string DateText(uint16_t dosDate) {
  // The year wraps to two digits: 1F98h has day 24, month 12 and year 15 after 1980, giving
  // "12/24/95"; a date in 2000 ends in "00".
  const unsigned day = dosDate & 0x1F, month = dosDate >> 5 & 0x0F, year = (1980 + (dosDate >> 9)) % 100;
  const char text[] = {char('0' + month / 10), char('0' + month % 10), '/', char('0' + day / 10),
                       char('0' + day % 10),   '/',                     char('0' + year / 10), char('0' + year % 10)};
  return std::string(text, sizeof text);
}

long DosArchiveBytes::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  while (total < count) {
    uint16_t piece = uint16_t(std::min(count - total, buffer_.size()));
    uint16_t done = 0;
    uint16_t e = dos_.Read(handle_, buffer_.at(), piece, done);
    // An error gives -1 even when earlier pieces of this call were read; a short transfer is no
    // error and ends the loop below as the end of the file.
    if (e != kDosDone && e != kDosShortTransfer) return -1;
    dos_.FromMachine(std::span<uint8_t>(out + total, done), buffer_.at());
    total += done;
    if (done < piece) break;  // the end of the file
  }
  return long(total);
}

int64_t DosArchiveBytes::Seek(int64_t offset, int whence) {
  const uint8_t from = whence == SEEK_SET ? kDosFromStart : whence == SEEK_CUR ? kDosFromCurrent : kDosFromEnd;
  // The seek takes a signed 32-bit offset; a larger one is refused here, as the cast would
  // otherwise change it.
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  uint32_t position = 0;
  if (dos_.Seek(handle_, from, int32_t(offset), position) != kDosDone) return -1;
  return int64_t(position);
}

long ReaderArchiveBytes::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  while (total < count) {
    const size_t piece = std::min(count - total, piece_);
    ssize_t got = file_.read(out + total, piece);
    if (got < 0) {
      // Stays set for the life of the object, so Failed() still tells of it after the archive code
      // has returned; DiscReadAhead::LookInto then leaves the archive to the walk.
      failed_ = true;
      return -1;
    }
    total += size_t(got);
    if (size_t(got) < piece) break;  // the end of the file
  }
  return long(total);
}

int64_t ReaderArchiveBytes::Seek(int64_t offset, int whence) {
  const vpc::SeekMethod from = whence == SEEK_SET   ? vpc::SeekMethod::kFromStart
                               : whence == SEEK_CUR ? vpc::SeekMethod::kFromCurrent
                                                    : vpc::SeekMethod::kFromEnd;
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  uint32_t position = 0;
  vpc::DosError e = file_.seek(from, int32_t(offset), position);
  // A refused seek is an answer DOS gives too, so it returns -1 without setting failed_; other
  // errors do set it.
  if (e == vpc::DosError::kSeekError) return -1;
  if (e != vpc::DosError::kNone) {
    failed_ = true;
    return -1;
  }
  return int64_t(position);
}

}  // namespace mv::scan
