#include "tools/mvscan/archive_diz.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "tools/mvscan/description_entry.h"
#include "tools/mvscan/diz_text.h"

namespace mv::scan {

namespace {

constexpr size_t kReadPiece = 16 * 1024;

struct Source {
  ArchiveBytes& bytes;
  std::vector<uint8_t> piece = std::vector<uint8_t>(kReadPiece);
};

la_ssize_t ReadPiece(struct archive*, void* data, const void** buffer) {
  auto* source = static_cast<Source*>(data);
  long got = source->bytes.Read(source->piece.data(), source->piece.size());
  *buffer = source->piece.data();
  return got < 0 ? ARCHIVE_FATAL : la_ssize_t(got);
}

la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<Source*>(data);
  int64_t at = source->bytes.Seek(offset, whence);
  return at < 0 ? ARCHIVE_FATAL : at;
}

la_int64_t SkipAhead(struct archive*, void* data, la_int64_t request) {
  auto* source = static_cast<Source*>(data);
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
  std::unique_ptr<struct archive, ArchiveFree> a(archive_read_new());
  if (!a) return false;
  archive_read_support_format_zip(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_lha(a.get());
  archive_read_support_format_cab(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_cpio(a.get());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_bzip2(a.get());
  archive_read_support_filter_xz(a.get());
  archive_read_support_filter_compress(a.get());
  Source source{bytes};
  archive_read_set_read_callback(a.get(), ReadPiece);
  archive_read_set_seek_callback(a.get(), SeekTo);
  archive_read_set_skip_callback(a.get(), SkipAhead);
  archive_read_set_callback_data(a.get(), &source);
  if (archive_read_open1(a.get()) != ARCHIVE_OK) return false;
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
