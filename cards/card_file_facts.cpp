/*
 * Reads a card file's header into HeaderFacts and tests index entries against those facts.
 * ReadHeaderFacts must succeed first, since EntryFits and IndexAreaFits take the record area's
 * bounds from it. The other two functions serve work files: one recognises their names, the other
 * loads a file of a known length.
 */
#include "cards/card_file_facts.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "cards/index_area.h"
#include "cards/work_file.h"

namespace mv {

// A false result with error still kDosDone means the bytes were refused; any other value means DOS
// or the buffer failed. The facts may be partly filled then.
bool ReadHeaderFacts(DosIo& dos, uint16_t handle, HeaderFacts& facts, uint16_t& error) {
  error = dos.Size(handle, facts.fileSize);
  if (error != kDosDone) return false;
  std::vector<uint8_t> header(kCardFileHeaderSize + kStoredLayoutHeaderSize);
  if (facts.fileSize < header.size()) return false;
  DosBlock buffer(dos, header.size());
  if (!buffer.ok()) {
    error = buffer.error();
    return false;
  }
  if ((error = ReadAt(dos, handle, 0, header, buffer)) != kDosDone) return false;
  if (GetLe32(header, kSignatureAt) != kCardFileSignature) return false;
  const uint16_t blockSize = GetLe16(header, kStoredBlockSizeAt);
  const uint16_t recordOffset = GetLe16(header, kStoredRecordOffsetAt);
  facts.counters = DecodeCounters(header);
  facts.dataStart = uint32_t(kCardFileHeaderSize + recordOffset);
  // A block size of 140 with record offset 40 gives records of 100 bytes starting at 66. The zero
  // keeps the subtraction from wrapping when the block is the smaller; the return below refuses
  // such a file.
  facts.recordSize = blockSize >= recordOffset ? uint32_t(blockSize - recordOffset) : 0;
  // The records the header counts must all be there; only the index area after them may be lost.
  return recordOffset >= kStoredLayoutHeaderSize && blockSize >= recordOffset &&
         facts.counters.indexOffset >= facts.dataStart && facts.counters.indexOffset <= facts.fileSize;
}

// The work file holds exactly the header's index area, and each entry names a whole record.
bool IndexAreaFits(const std::vector<uint8_t>& area, const HeaderFacts& facts) {
  const CardFileCounters& c = facts.counters;
  // The exact size comes first because it keeps the slot and entry reads below inside the area.
  if (area.size() != IndexAreaSize(c)) return false;
  const uint64_t size = IndexSize(c);
  if (GetLe32(area, kIndexEntrySize * size_t(c.cards)) != kEmptySlot) return false;
  if (GetLe32(area, size_t(size) - kIndexSlotSize) != kEmptySlot) return false;
  for (uint32_t i = 0; i < c.cards; ++i)
    if (!EntryFits(GetLe32(area, kIndexEntrySize * size_t(i)), facts)) return false;
  return true;
}

bool EntryFits(uint32_t offset, const HeaderFacts& facts) {
  const CardFileCounters& c = facts.counters;
  // With records of 100 bytes from 66 and the index area at 366, offsets 66, 166 and 266 fit. 366
  // runs past the end, and 216 passes here but falls between records, which is refused when there
  // are no pictures. The sum is 64-bit so a huge offset cannot wrap.
  if (offset < facts.dataStart || uint64_t(offset) + facts.recordSize > c.indexOffset) return false;
  // Without pictures between them, records follow each other from the end of the layout.
  return c.pictures != 0 || facts.recordSize == 0 || (offset - facts.dataStart) % facts.recordSize == 0;
}

bool IsWorkFileName(std::string_view name) {
  // The prefix alone is refused, as is more than four characters after it; those must be hex
  // digits, in either case.
  if (name.size() <= kWorkFilePrefix.size() || name.size() > kWorkFilePrefix.size() + 4) return false;
  std::string upper(name);
  for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
  if (upper.compare(0, kWorkFilePrefix.size(), kWorkFilePrefix) != 0) return false;
  return std::all_of(upper.begin() + ptrdiff_t(kWorkFilePrefix.size()), upper.end(),
                     [](char ch) { return std::isxdigit(uint8_t(ch)) != 0; });
}

// The whole of a file, if it is `expected` bytes long.
uint16_t ReadWholeFile(DosIo& dos, std::string_view path, uint64_t expected, std::vector<uint8_t>& bytes,
                       bool& sized) {
  sized = false;
  DosHandle handle(dos);
  if (uint16_t e = dos.Open(path, kDosReadOnly, handle.get())) return e;
  uint32_t size = 0;
  if (uint16_t e = dos.Size(handle.get(), size)) return e;
  // A wrong length is no DOS error, so the caller must look at sized as well as the result.
  if (size != expected) return kDosDone;
  sized = true;
  bytes.resize(size);
  DosBlock buffer = CopyBuffer(dos, size);
  if (!buffer.ok()) return buffer.error();
  return ReadAt(dos, handle.get(), 0, bytes, buffer);
}

}  // namespace mv
