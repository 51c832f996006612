/*
 * Builds a commit log's head and records in memory, leaving it to the caller to store them. A
 * LogRecord starts with room for its header, gathers writes through AddBytes and AddCut, and has
 * header and check filled in by Seal, once the body's length is known. LogCheck serves writer and
 * reader alike.
 */
#include "cards/log_writer.h"

#include <algorithm>
#include <array>

#include "line/text/byte_order.h"

namespace mv {

std::vector<uint8_t> EncodeLogHead(const std::vector<std::string>& names, uint32_t first) {
  std::vector<uint8_t> head(kLogHeadSize);
  PutLe32(head, 0, kLogHeadSignature);
  PutLe16(head, kLogVersionAt, kLogVersion);
  PutLe16(head, kLogFileCountAt, uint16_t(names.size()));
  PutLe32(head, kLogFirstSequenceAt, first);
  // At most 15 bytes of a name are copied, so a NUL of the zeroed head still ends its slot.
  for (size_t i = 0; i < names.size() && i < kLogMaxFiles; ++i)
    std::copy_n(names[i].begin(), std::min(names[i].size(), kLogNameSlot - 1),
                head.begin() + long(kLogNamesAt + i * kLogNameSlot));
  PutLe32(head, kLogHeadCheckAt, LogCheck(std::span(head).first(kLogHeadCheckAt)));
  return head;
}

void LogRecord::AddHeader(uint8_t file, uint8_t kind, uint32_t offset, uint32_t length) {
  std::array<uint8_t, kLogWriteHeaderSize> header{};
  header[kLogWriteFileAt] = file;
  header[kLogWriteKindAt] = kind;
  PutLe32(header, kLogWriteOffsetAt, offset);
  PutLe32(header, kLogWriteLengthAt, length);
  bytes_.insert(bytes_.end(), header.begin(), header.end());
}

void LogRecord::AddBytes(uint8_t file, uint32_t offset, std::span<const uint8_t> bytes) {
  AddHeader(file, kLogWriteBytes, offset, uint32_t(bytes.size()));
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void LogRecord::AddCut(uint8_t file, uint32_t offset) { AddHeader(file, kLogWriteCut, offset, 0); }

// Call it once, after the last write: each call adds 4 bytes. One write of 4 bytes makes 12 + 10 +
// 4 = 26, sealed to 30 with length 14. The span points into this record.
std::span<const uint8_t> LogRecord::Seal(uint32_t sequence) {
  bytes_.resize(bytes_.size() + 4);
  PutLe32(bytes_, 0, kLogRecordSignature);
  PutLe32(bytes_, kLogRecordSequenceAt, sequence);
  PutLe32(bytes_, kLogRecordLengthAt, uint32_t(bytes_.size() - kLogRecordOverhead));
  PutLe32(bytes_, bytes_.size() - 4, LogCheck(std::span(bytes_).subspan(4, bytes_.size() - 8)));
  return bytes_;
}

uint32_t LogCheck(std::span<const uint8_t> bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // For 128, seven shifts leave 1 and the eighth gives the polynomial itself.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace mv
