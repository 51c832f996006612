#pragma once
// What a card file's header says about the file, read straight through DOS without opening the
// file as a card file: the counters, where the records start, their size. Shared by the tools
// that repair and check card files a program may have left open.
#include <cstdint>
#include <string_view>
#include <vector>

#include "cards/card_file_format.h"
#include "cards/dos_io.h"

namespace mv {

// A DOS handle closed when it goes.
class DosHandle {
 public:
  explicit DosHandle(DosIo& dos) : dos_(dos) {}
  ~DosHandle() { Close(); }
  DosHandle(const DosHandle&) = delete;
  DosHandle& operator=(const DosHandle&) = delete;
  uint16_t& get() { return handle_; }
  void Close() {
    if (handle_ != kDosClosedHandle) dos_.Close(handle_);
    handle_ = kDosClosedHandle;
  }

 private:
  DosIo& dos_;
  uint16_t handle_ = kDosClosedHandle;
};

struct HeaderFacts {
  CardFileCounters counters;
  uint32_t dataStart = 0;  // 26 + the stored layout's record offset
  uint32_t recordSize = 0;
  uint32_t fileSize = 0;
};

// False when the file is not a card file whose counted records are all there (`error` is the
// DOS error when one stopped the read).
bool ReadHeaderFacts(DosIo& dos, uint16_t handle, HeaderFacts& facts, uint16_t& error);

// The bytes hold exactly the header's index area, its end and final slots are in place, and each
// entry names a whole record of the record area.
bool IndexAreaFits(const std::vector<uint8_t>& area, const HeaderFacts& facts);
// Whether an entry's record offset names a whole record of the record area.
bool EntryFits(uint32_t recordOffset, const HeaderFacts& facts);

// Whether a directory entry's name is one a work file can have ("~LW~" and up to four digits).
bool IsWorkFileName(std::string_view name);

// The whole of a file, if it is `expected` bytes long (`sized` says whether it was).
uint16_t ReadWholeFile(DosIo& dos, std::string_view path, uint64_t expected, std::vector<uint8_t>& bytes,
                       bool& sized);

}  // namespace mv
