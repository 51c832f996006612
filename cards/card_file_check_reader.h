#pragma once
// The cards of a card file as the checks read them, in card order, without holding the file:
// the index area's entries come in pieces of a few thousand, and each card's record from a
// window of the record area that moves on as the records are asked for (the builders write
// records in card order, so most windows serve many cards). The file is not opened as a card
// file and nothing is written.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "cards/card_file.h"
#include "cards/card_file_facts.h"
#include "cards/dos_io.h"

namespace mv {

class CheckedCardReader {
 public:
  // `facts` are the file's header facts; the index area must lie within the file.
  CheckedCardReader(DosIo& dos, std::string_view cardFile, const HeaderFacts& facts);
  // False when the file or a buffer could not be had.
  bool ok() const { return ok_; }
  // The next card's entry: its record offset and stamp. False at the end or when a read failed
  // (then ok() is false).
  bool NextEntry(uint32_t& recordOffset, CardStamp& stamp);
  // The record of the card NextEntry gave last, valid until the next call.
  std::span<const uint8_t> Record();
  // Any bytes of the file.
  bool Read(uint32_t at, std::vector<uint8_t>& into, size_t count) { return Fill(into, at, count); }
  uint32_t cardIndex() const { return next_ - 1; }  // of the card NextEntry gave last

 private:
  bool Fill(std::vector<uint8_t>& into, uint32_t at, size_t count);

  DosIo& dos_;
  HeaderFacts facts_;
  DosHandle handle_;
  DosBlock buffer_;
  bool ok_ = false;
  uint32_t next_ = 0;                 // cards given
  std::vector<uint8_t> entries_;      // a piece of the index area
  uint32_t entriesFirst_ = 0, entriesCount_ = 0;
  uint32_t recordOffset_ = 0;
  std::vector<uint8_t> window_;       // a piece of the record area
  uint32_t windowAt_ = 0;
};

}  // namespace mv
