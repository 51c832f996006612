/*
 * Turns a commit log's bytes back into file names and writes, and tells a log that merely ends
 * from one to be refused. ReadLogImage checks the head, then walks the records, and ReadBody takes
 * each whole record's body apart. A record left incomplete ends the walk quietly and keeps the
 * earlier ones, while a wrong field under a right check fills `corruption`. WriteBeyondReach is a
 * later pass over the result, for a caller that knows the files' sizes.
 */
#include "cards/log_reader.h"

#include <algorithm>
#include <array>

#include "line/text/byte_order.h"

namespace mv {
namespace {

// Refusing separators, colons and the dot names keeps a name joined to the card file's directory
// from leading out of it.
bool PlainName(const std::string& name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
}

std::string RecordText(size_t record) { return "record " + std::to_string(record + 1); }

// The writes of one whole record's body; false (and `why`) when a field is none a writer writes.
bool ReadBody(std::span<const uint8_t> body, size_t files, std::vector<LogWrite>& writes, std::string& why) {
  if (body.empty()) {
    why = "holds no write";
    return false;
  }
  for (size_t at = 0; at < body.size();) {
    const std::string which = "write " + std::to_string(writes.size() + 1);
    if (body.size() - at < kLogWriteHeaderSize) {
      why = which + " is cut short by the record's end";
      return false;
    }
    LogWrite w;
    w.file = body[at + kLogWriteFileAt];
    w.kind = body[at + kLogWriteKindAt];
    w.offset = GetLe32(body, at + kLogWriteOffsetAt);
    const uint32_t length = GetLe32(body, at + kLogWriteLengthAt);
    at += kLogWriteHeaderSize;
    if (w.kind != kLogWriteBytes && w.kind != kLogWriteCut) {
      why = which + " is of unknown kind " + std::to_string(w.kind);
      return false;
    }
    if (w.file >= files) {
      why = which + " names file " + std::to_string(w.file) + " of " + std::to_string(files);
      return false;
    }
    if (w.kind == kLogWriteCut && length != 0) {
      why = which + " cuts the file but carries " + std::to_string(length) + " bytes";
      return false;
    }
    // `at` already stands past the write's header, so the subtraction cannot go below zero, and no
    // sum is formed that could wrap.
    if (length > body.size() - at) {
      why = which + " of " + std::to_string(length) + " bytes reaches past the record's end";
      return false;
    }
    // Added in 64 bits, since offset and length together can pass 32. A cut at 0x7FFFFFFF passes;
    // one byte written there is refused.
    if (uint64_t(w.offset) + length > kLargestLoggedFile) {
      why = which + " at offset " + std::to_string(w.offset) + " reaches past any file's size";
      return false;
    }
    w.bytes = body.subspan(at, length);
    at += length;
    writes.push_back(w);
  }
  return true;
}

}  // namespace

LogImage ReadLogImage(std::span<const uint8_t> all) {
  LogImage log;
  if (all.size() < kLogHeadSize || GetLe32(all, 0) != kLogHeadSignature ||
      GetLe32(all, kLogHeadCheckAt) != LogCheck(all.first(kLogHeadCheckAt)))
    return log;
  // A head whose check is right was written whole: every field must be one a writer writes.
  const uint16_t version = GetLe16(all, kLogVersionAt), count = GetLe16(all, kLogFileCountAt);
  if (version != kLogVersion) {
    log.corruption = "its head is of version " + std::to_string(version);
    return log;
  }
  if (count == 0 || count > kLogMaxFiles) {
    log.corruption = "its head names " + std::to_string(count) + " files";
    return log;
  }
  for (size_t i = 0; i < count; ++i) {
    auto slot = all.subspan(kLogNamesAt + i * kLogNameSlot, kLogNameSlot);
    std::string name(slot.begin(), std::find(slot.begin(), slot.end(), uint8_t(0)));
    if (!PlainName(name)) {
      log.corruption = "its head's file " + std::to_string(i) + " has no plain name in the card file's directory";
      return log;
    }
    log.names.push_back(name);
  }
  log.headed = true;
  log.next = GetLe32(all, kLogFirstSequenceAt);
  // A 14-byte body in the record at 512 has its check at 538, taken over bytes 516 to 537, and the
  // next record starts at 542. The length is compared with what is left before it is used to find
  // the check, so a wild length ends the log instead of reading past it.
  for (size_t at = kLogHeadSize; at + kLogRecordOverhead <= all.size(); ++log.next) {
    const uint32_t length = GetLe32(all, at + kLogRecordLengthAt);
    // The first record that is not whole, or not the next one, is where the log ends.
    if (GetLe32(all, at) != kLogRecordSignature || GetLe32(all, at + kLogRecordSequenceAt) != log.next ||
        length > all.size() - at - kLogRecordOverhead ||
        GetLe32(all, at + kLogRecordBodyAt + length) != LogCheck(all.subspan(at + 4, 8 + size_t(length))))
      break;
    std::vector<LogWrite> writes;
    std::string why;
    if (!ReadBody(all.subspan(at + kLogRecordBodyAt, length), log.names.size(), writes, why)) {
      log.corruption = RecordText(log.records.size()) + ": " + why;
      // The good records before it go too, so that no part of a refused log can be applied;
      // `headed` stays true.
      log.records.clear();
      return log;
    }
    log.records.push_back(std::move(writes));
    at += kLogRecordOverhead + length;
  }
  return log;
}

std::string WriteBeyondReach(const LogImage& log, std::span<const uint64_t> reach) {
  for (size_t r = 0; r < log.records.size(); ++r)
    for (size_t w = 0; w < log.records[r].size(); ++w) {
      const LogWrite& write = log.records[r][w];
      // With a reach of 1000, 10 bytes at 990 pass and 11 do not. A cut carries no bytes, so its
      // offset alone counts.
      if (write.file < reach.size() && write.offset + uint64_t(write.bytes.size()) <= reach[write.file]) continue;
      return RecordText(r) + ": write " + std::to_string(w + 1) + " at offset " + std::to_string(write.offset) +
             " reaches past any size " + log.names[write.file] + " can have";
    }
  return {};
}

}  // namespace mv
