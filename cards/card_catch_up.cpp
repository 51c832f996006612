// A program that only reads a card file works on the index area it copied at the open. Another
// program may add cards meanwhile; once it has closed the file, the header counts them and the
// index area after the records is whole again. A search by stamp that finds nothing takes that
// newer index area before it gives up, so a reader sees the cards added while it had the file open.
#include <array>

#include "cards/card_store.h"
#include "cards/index_area.h"

namespace mv {
namespace {

bool SlotInPlace(DosIo& dos, uint16_t handle, uint64_t at, const DosBlock& buffer) {
  std::array<uint8_t, kIndexSlotSize> slot{};
  return ReadAt(dos, handle, uint32_t(at), slot, buffer) == kDosDone && GetLe32(slot, 0) == kEmptySlot;
}

}  // namespace

bool CardStore::CatchUp(CardFile& file) {
  // Our own changes are only in our work file: taking another's would lose them.
  if (file.changed) return false;
  // While another program changes the file, its counters run ahead of its index area.
  SharedLock shared(*this, file);
  if (!shared.held()) return false;
  DosBlock buffer(dos_, kCountersSize);
  std::array<uint8_t, kCountersSize> bytes{};
  if (!buffer.ok() || ReadAt(dos_, file.handle, 0, bytes, buffer) != kDosDone) return false;
  const CardFileCounters c = DecodeCounters(bytes);
  uint32_t size = 0;
  if (c == file.counters || dos_.Size(file.handle, size) != kDosDone) return false;
  // While the other program still has the file open, the index area is not there yet.
  if (c.indexOffset < file.dataStart || c.indexOffset + IndexAreaSize(c) > size ||
      !SlotInPlace(dos_, file.handle, c.indexOffset + uint64_t(kIndexEntrySize) * c.cards, buffer) ||
      !SlotInPlace(dos_, file.handle, c.indexOffset + IndexSize(c) - kIndexSlotSize, buffer))
    return false;
  file.records.Forget();
  file.entries.Forget();
  ForgetStampPositions(file);
  file.added.known = false;
  file.indexTail.clear();
  const uint32_t area = uint32_t(IndexAreaSize(c));
  uint32_t position = 0;
  uint16_t done = 0;
  if (CopyFileBytes(dos_, file.handle, c.indexOffset, file.workHandle, 0, area) != kDosDone ||
      dos_.Seek(file.workHandle, kDosFromStart, int32_t(area), position) != kDosDone ||
      dos_.Write(file.workHandle, buffer.at(), 0, done) != kDosDone)
    return false;
  file.counters = c;
  file.workCommitted = false;  // a later change flushes the new copy first
  LoadRecordOffset(file);
  return true;
}

}  // namespace mv
