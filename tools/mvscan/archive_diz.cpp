#include "tools/mvscan/archive_diz.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "tools/mvscan/description_entry.h"
#include "tools/mvscan/diz_text.h"

namespace mv::scan {

namespace {

constexpr size_t kReadPiece = 16 * 1024;

// A thread's piece buffer, kept from one archive to the next. Left uninitialised: every byte
// libarchive gets was read into it first.
uint8_t* ThreadPiece() {
  thread_local std::unique_ptr<uint8_t[]> piece(new uint8_t[kReadPiece]);
  return piece.get();
}

struct Source {
  ArchiveBytes& bytes;
  uint8_t* piece = ThreadPiece();
  long head = -1;  // the bytes of the first read, still in `piece`, that libarchive has not had
};

la_ssize_t ReadPiece(struct archive*, void* data, const void** buffer) {
  auto* source = static_cast<Source*>(data);
  *buffer = source->piece;
  if (source->head >= 0) {
    // The first piece was read to choose the readers: it is the first libarchive gets.
    long head = source->head;
    source->head = -1;
    return la_ssize_t(head);
  }
  long got = source->bytes.Read(source->piece, kReadPiece);
  *buffer = source->piece;
  return got < 0 ? ARCHIVE_FATAL : la_ssize_t(got);
}

la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<Source*>(data);
  source->head = -1;
  int64_t at = source->bytes.Seek(offset, whence);
  return at < 0 ? ARCHIVE_FATAL : at;
}

la_int64_t SkipAhead(struct archive*, void* data, la_int64_t request) {
  auto* source = static_cast<Source*>(data);
  source->head = -1;
  int64_t from = source->bytes.Seek(0, SEEK_CUR);
  if (from < 0) return 0;
  int64_t to = source->bytes.Seek(request, SEEK_CUR);
  return to < 0 ? 0 : to - from;
}

struct ArchiveFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

// A path at the archive's top level ("FILE_ID.DIZ" or "./FILE_ID.DIZ"), in capitals.
std::string TopLevelName(const char* path) {
  std::string_view p = path ? path : "";
  if (p.substr(0, 2) == "./" || p.substr(0, 2) == ".\\") p.remove_prefix(2);
  if (p.find_first_of("/\\") != std::string_view::npos) return {};
  return UpperName(p);
}

bool ReadEntry(struct archive* a, std::string& text) {
  text.clear();
  char buffer[4096];
  while (text.size() < kMaxDizBytes) {
    la_ssize_t got = archive_read_data(a, buffer, std::min(sizeof buffer, kMaxDizBytes - text.size()));
    if (got < 0) return false;
    if (got == 0) break;
    text.append(buffer, size_t(got));
  }
  return true;
}

// The readers a file's head lets in.
enum Formats : unsigned { kZip = 1, kSevenZip = 2, kRar = 4, kLha = 8, kCab = 16, kTar = 32, kSelfExtracting = 64 };
constexpr size_t kTarMagicAt = 257;

bool Starts(std::span<const uint8_t> head, size_t at, std::string_view magic) {
  return head.size() >= at + magic.size() && std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

unsigned FormatsFor(std::span<const uint8_t> head) {
  using namespace std::string_view_literals;
  if (Starts(head, 0, "PK"sv)) return kZip;
  if (Starts(head, 0, "7z\xBC\xAF\x27\x1C"sv)) return kSevenZip;
  if (Starts(head, 0, "Rar!"sv)) return kRar;
  if (Starts(head, 0, "MSCF"sv)) return kCab;
  // "-lh5-" and its kin after the header's size and checksum.
  if (Starts(head, 2, "-l"sv) && head.size() >= 7 && head[6] == '-') return kLha;
  // A self-extracting program carries its archive after the code.
  if (Starts(head, 0, "MZ"sv)) return kSelfExtracting | kSevenZip | kRar | kLha | kCab;
  if (Starts(head, kTarMagicAt, "ustar"sv) || Starts(head, 0, "070707"sv) || Starts(head, 0, "07070"sv) ||
      Starts(head, 0, "\xC7\x71"sv) || Starts(head, 0, "\x71\xC7"sv))
    return kTar;
  // Compressed: gzip, bzip2, xz, compress.
  if (Starts(head, 0, "\x1F\x8B"sv) || Starts(head, 0, "BZh"sv) || Starts(head, 0, "\xFD" "7zXZ"sv) ||
      Starts(head, 0, "\x1F\x9D"sv))
    return kTar;
  return 0;
}

}  // namespace

long MemoryArchiveBytes::Read(void* buffer, size_t count) {
  size_t n = std::min(count, bytes_.size() - std::min(at_, bytes_.size()));
  if (n) std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return long(n);
}

int64_t MemoryArchiveBytes::Seek(int64_t offset, int whence) {
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(at_) : int64_t(bytes_.size());
  int64_t to = base + offset;
  if (to < 0) return -1;
  at_ = size_t(std::min<int64_t>(to, int64_t(bytes_.size())));
  return int64_t(at_);
}

bool FindArchiveDiz(ArchiveBytes& bytes, std::string& text) {
  // The file's head says which readers could take it: most files of a disc are no archive, and
  // those are passed over without setting libarchive up for them.
  Source source{bytes};
  source.head = bytes.Read(source.piece, kReadPiece);
  if (source.head <= 0) return false;
  const unsigned formats = FormatsFor(std::span<const uint8_t>(source.piece, size_t(source.head)));
  if (!formats) return false;
  std::unique_ptr<struct archive, ArchiveFree> a(archive_read_new());
  if (!a) return false;
  // A zip is read front to back, entry by entry, as it was written; a program that carries one is
  // read from the directory at its end.
  if (formats & kZip) archive_read_support_format_zip_streamable(a.get());
  if (formats & kSelfExtracting) archive_read_support_format_zip_seekable(a.get());
  if (formats & kSevenZip) archive_read_support_format_7zip(a.get());
  if (formats & kRar) {
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
  }
  if (formats & kLha) archive_read_support_format_lha(a.get());
  if (formats & kCab) archive_read_support_format_cab(a.get());
  if (formats & kTar) {
    archive_read_support_format_tar(a.get());
    archive_read_support_format_cpio(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    archive_read_support_filter_compress(a.get());
  }
  if (size_t(source.head) < kReadPiece) {
    // A short first read is the whole file (most archives of a disc are small): libarchive reads
    // it from memory, with no more reads or seeks through the file.
    if (archive_read_open_memory(a.get(), source.piece, size_t(source.head)) != ARCHIVE_OK) return false;
  } else {
    archive_read_set_read_callback(a.get(), ReadPiece);
    archive_read_set_seek_callback(a.get(), SeekTo);
    archive_read_set_skip_callback(a.get(), SkipAhead);
    archive_read_set_callback_data(a.get(), &source);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) return false;
  }
  bool sdiFound = false;
  std::string sdi;
  struct archive_entry* entry = nullptr;
  for (int looked = 0; looked < kMaxEntriesLooked; ++looked) {
    int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) continue;
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    std::string name = TopLevelName(archive_entry_pathname(entry));
    if (name == kDizName) {
      if (ReadEntry(a.get(), text)) return true;
    } else if (name == kSdiName && !sdiFound) {
      sdiFound = ReadEntry(a.get(), sdi);
    }
  }
  if (!sdiFound) return false;
  text = std::move(sdi);
  return true;
}

}  // namespace mv::scan
