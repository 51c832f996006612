#pragma once
// Archives made for the tests with libarchive's writer: each member a name and its bytes.
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>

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

// An LHA archive of stored members ("-lh0-", level-0 headers), as old DOS archivers wrote it:
// libarchive has no writer for the format.
inline std::string MakeStoredLha(const Members& members) {
  auto crc16 = [](const std::string& bytes) {
    uint16_t crc = 0;
    for (unsigned char c : bytes) {
      crc ^= c;
      for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  auto le = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xFF);
  };
  std::string out;
  for (const auto& [name, bytes] : members) {
    std::string header = "-lh0-";
    le(header, uint32_t(bytes.size()), 4);  // packed
    le(header, uint32_t(bytes.size()), 4);  // original
    le(header, 0x5A2B6000u, 4);             // DOS time and date
    header += char(0x20);                   // attribute
    header += char(0);                      // header level
    header += char(name.size());
    header += name;
    le(header, crc16(bytes), 2);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    out += char(header.size());
    out += char(sum & 0xFF);
    out += header;
    out += bytes;
  }
  out += char(0);  // the end mark
  return out;
}

}  // namespace mv::test
