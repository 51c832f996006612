#pragma once
// Writing a commit log's bytes (log_format.h): its head, and a record gathered write by write.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cards/log_format.h"

namespace mv {

// The head naming `names` (plain names, each shorter than kLogNameSlot), whose first record is
// `first`.
std::vector<uint8_t> EncodeLogHead(const std::vector<std::string>& names, uint32_t first);

class LogRecord {
 public:
  LogRecord() : bytes_(kLogRecordBodyAt) {}
  void AddBytes(uint8_t file, uint32_t offset, std::span<const uint8_t> bytes);
  void AddCut(uint8_t file, uint32_t offset);
  bool empty() const { return bytes_.size() == kLogRecordBodyAt; }
  // Its size once sealed.
  size_t size() const { return bytes_.size() + 4; }
  // The record as it goes into the log, numbered `sequence`.
  std::span<const uint8_t> Seal(uint32_t sequence);

 private:
  void AddHeader(uint8_t file, uint8_t kind, uint32_t offset, uint32_t length);
  std::vector<uint8_t> bytes_;
};

}  // namespace mv
