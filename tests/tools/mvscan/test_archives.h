#pragma once
// Archives made for the tests with libarchive's writer: each member a name and its bytes.
#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <utility>
#include <vector>

namespace mv::test {

using Members = std::vector<std::pair<std::string, std::string>>;

// `format` as archive_write_set_format_by_name takes it ("zip", "7zip", "ustar").
inline std::string MakeArchive(const char* format, const Members& members) {
  std::string out;
  struct archive* a = archive_write_new();
  archive_write_set_format_by_name(a, format);
  archive_write_open(
      a, &out, nullptr,
      [](struct archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
        return la_ssize_t(length);
      },
      nullptr);
  for (const auto& [name, bytes] : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, la_int64_t(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

}  // namespace mv::test
