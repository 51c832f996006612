/*
 * Walks a card file's index entries and records in large pieces that share one DOS buffer.
 * NextEntry moves to a card and remembers its record offset; Record then serves that card, so it
 * must follow a successful NextEntry. A failed read leaves ok_ false for good, which ends the
 * walk.
 */
#include "cards/card_file_check_reader.h"

#include <algorithm>

#include "cards/card_file_format.h"

namespace mv {

namespace {

constexpr uint32_t kEntriesPerPiece = uint32_t(kDosMaxTransfer / kIndexEntrySize);

}  // namespace

CheckedCardReader::CheckedCardReader(DosIo& dos, std::string_view cardFile, const HeaderFacts& facts)
    : dos_(dos), facts_(facts), handle_(dos) {
  if (dos_.Open(cardFile, kDosReadOnly, handle_.get()) != kDosDone) return;
  buffer_ = CopyBuffer(dos_, kDosMaxTransfer);
  ok_ = buffer_.ok();
}

bool CheckedCardReader::Fill(std::vector<uint8_t>& into, uint32_t at, size_t count) {
  into.resize(count);
  if (ReadAt(dos_, handle_.get(), at, into, buffer_) != kDosDone) ok_ = false;
  // Returns ok_ rather than this read's own result, so after one failure every later call fails
  // too.
  return ok_;
}

bool CheckedCardReader::NextEntry(uint32_t& recordOffset, CardStamp& stamp) {
  if (!ok_ || next_ >= facts_.counters.cards) return false;
  // Both piece counters start at 0, so the first call always reads a piece.
  if (next_ >= entriesFirst_ + entriesCount_) {
    entriesFirst_ = next_;
    entriesCount_ = std::min(kEntriesPerPiece, facts_.counters.cards - next_);
    if (!Fill(entries_, facts_.counters.indexOffset + uint32_t(kIndexEntrySize) * next_,
              size_t(entriesCount_) * kIndexEntrySize))
      return false;
  }
  // Entry 5 of a piece starts at byte 60, its stamp at 64.
  const size_t at = size_t(next_ - entriesFirst_) * kIndexEntrySize;
  recordOffset = recordOffset_ = GetLe32(entries_, at);
  std::copy_n(entries_.begin() + ptrdiff_t(at + kIndexSlotSize), CardStamp::kSize, stamp.bytes.begin());
  ++next_;
  return true;
}

std::span<const uint8_t> CheckedCardReader::Record() {
  const uint32_t size = facts_.recordSize;
  if (window_.empty() || recordOffset_ < windowAt_ || uint64_t(recordOffset_) + size > windowAt_ + window_.size()) {
    // The window starts at this record and reaches as far as one read goes, within the records.
    const uint32_t end = std::max<uint32_t>(facts_.counters.indexOffset, recordOffset_ + size);
    const size_t count = std::max<size_t>(size, std::min<size_t>(kDosMaxTransfer, end - recordOffset_));
    windowAt_ = recordOffset_;
    if (!Fill(window_, windowAt_, count)) {
      // Without this, the next call could take the unread bytes for a loaded window.
      window_.clear();
      return {};
    }
  }
  return std::span<const uint8_t>(window_).subspan(recordOffset_ - windowAt_, size);
}

}  // namespace mv
