#pragma once
// Reading a commit log's bytes (log_format.h) back: the files its head names and the writes of
// each record, every field checked before anything is applied.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cards/log_format.h"

namespace mv {

struct LogWrite {
  uint8_t file = 0;  // its number in the head
  uint8_t kind = kLogWriteBytes;
  uint32_t offset = 0;
  std::span<const uint8_t> bytes;  // into the log's bytes
};

struct LogImage {
  // False: no whole head (the log was being made, and nothing was committed through it).
  bool headed = false;
  std::vector<std::string> names;
  uint32_t next = 0;  // the sequence number after the last record
  std::vector<std::vector<LogWrite>> records;
  // Non-empty: a whole record or head holds what no writer writes, and why; the log is refused.
  std::string corruption;
  bool corrupt() const { return !corruption.empty(); }
};

// The log's records up to where it ends; spans point into `log`.
LogImage ReadLogImage(std::span<const uint8_t> log);

// A write of `log` that reaches past `reach[file]` bytes of its file (the most a file can have
// grown to: its size now, and every byte the log holds), said as ReadLogImage says corruption;
// empty when none does.
std::string WriteBeyondReach(const LogImage& log, std::span<const uint64_t> reach);

}  // namespace mv
