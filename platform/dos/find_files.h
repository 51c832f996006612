#pragma once
// Find first / find next: the entries of a directory that match a search template and attribute
// mask, and the 43-byte record DOS leaves in the disk transfer area for each of them.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/dos_abi.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_names.h"

namespace vpc {

struct FoundEntry {
  std::string name;  // canonical 8.3, "." and ".." included
  uint8_t attribute = 0;
  uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
  uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  uint32_t size = 0;
};

struct FindData {
  std::array<uint8_t, kDtaStateLength> state{};
  FoundEntry entry;

  void encode(uint8_t* dta) const;  // kDtaLength bytes
  static FindData decode(const uint8_t* dta);
  uint32_t searchNumber() const;
};

// DOS packed time and date of a host time stamp (local time, held within 1980..2107).
void dosTimeStamp(time_t t, uint16_t& time, uint16_t& date);

// The matching entries of a host directory, sorted by name. Hidden, system and directory entries
// are found only when the search attributes name them; read-only and archive entries always are.
// A search for the volume label alone finds nothing: these drives have none. `root` is the drive's
// directory; links that lead out of it and entries without an 8.3 name are not shown.
std::vector<FoundEntry> listMatches(const std::string& root, const std::string& hostDir,
                                    const SearchTemplate& pattern, uint8_t searchAttributes);

// DOS attributes of a host entry: directory, read-only when the owner may not write, archive
// for files.
uint8_t dosAttributes(unsigned mode);

}  // namespace vpc
