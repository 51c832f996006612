// Moving through an open card file and working on its cards.
#include <algorithm>
#include <vector>

#include "cards/card_store.h"
#include "cards/index_area.h"

namespace mv {
namespace {

// Moves a position through an open card file and reads, adds, changes and deletes the card there.
// The position is zero-based, and a position equal to the card count stands after the last card.
// Records are read and written through the card file's handle and index entries through the work
// file's, and the in-memory counters tie the two together, so a change writes its bytes first and
// the counters after them. Adds at the end may be held in memory, and operations that need the
// entries on disk write them out first. Stamp positions, the last added card and the last loaded
// offset are remembered to save reads.
constexpr size_t kStampAt = 4;  // in an index entry, after the record offset

uint32_t EntryAt(uint32_t index) { return uint32_t(kIndexEntrySize * index); }

// Keeps lack of memory apart from other failures, which become kWriteFailed. Callers test the DOS
// result as a condition, so they rely on kDosDone being zero.
CardStatus WriteStatus(uint16_t e) {
  if (e == kDosDone) return CardStatus::kDone;
  return e == kDosNoMemory ? CardStatus::kNoMemory : CardStatus::kWriteFailed;
}

}  // namespace

// --- moving ----------------------------------------------------------------------------------------

uint32_t CardStore::MoveToCard(CardFile& file, uint16_t mode, int32_t number) {
  // The number travels in the first four bytes of a stamp so both overloads can share Move, which
  // unpacks it again for kMoveToNumber.
  CardStamp argument;
  PutLe32(argument.bytes, 0, uint32_t(number));
  return Move(file, mode, argument);
}

uint32_t CardStore::MoveToCard(CardFile& file, uint16_t mode, const CardStamp& stamp) {
  return Move(file, mode, stamp);
}

// Returns the new position counted from one, or 0 when the file is not open. After the last of 10
// cards it returns 11, and in an empty file 1.
uint32_t CardStore::Move(CardFile& file, uint16_t mode, const CardStamp& argument) {
  if (!file.IsOpen()) return 0;
  // Going after the last card reads no index entry, so held adds can stay in memory. That lets a
  // run of move-to-end and add pairs be written in batches.
  if (mode != kMoveAfterLast) WriteHeld(file);
  const uint32_t cards = file.counters.cards;
  // Brings a position beyond the present card count back to after the last card before any step is
  // taken from it.
  uint32_t index = std::min(file.current, cards);
  switch (mode) {
    case kMoveNext:
      index = std::min(index + 1, cards);
      break;
    case kMovePrevious:
      index = index == 0 ? 0 : index - 1;
      break;
    case kMoveFirst:
      index = 0;
      break;
    case kMoveAfterLast:
      index = cards;
      break;
    case kMoveToNumber: {
      int32_t n = int32_t(GetLe32(argument.bytes, 0));
      // With 10 cards, number 3 gives index 2, number 50 gives index 10 (after the last card), and
      // zero or a negative number gives the first card.
      index = n <= 0 ? 0 : std::min(uint32_t(n) - 1, cards);
      break;
    }
    default:
      // Other modes search by stamp, starting with the index at the current position.
      FindStamp(file, argument, index);
      break;
  }
  file.current = index;
  LoadRecordOffset(file);
  return index + 1;
}

// Sets the record offset for the current position and notes where it came from, so that ReadCard
// can tell whether it still holds.
uint16_t CardStore::LoadRecordOffset(CardFile& file) {
  file.offsetFrom.known = false;
  if (file.AfterLast()) {
    // After the last card the offset is where the next record would go. RecordInFile rejects it,
    // because a record starting there would end beyond the index offset.
    file.recordOffset = file.counters.indexOffset;
    return kDosDone;
  }
  // The card just added may still be held in memory with no entry in the work file, so its offset
  // comes from what AddCard remembered.
  if (file.added.known && file.added.index == file.current) {
    file.recordOffset = file.added.recordOffset;
    return kDosDone;
  }
  std::array<uint8_t, 4> offset{};
  uint16_t e = file.entries.Read(dos_, file.workHandle, EntryAt(file.current), offset);
  // A failed read leaves kEmptySlot rather than the previous card's offset.
  file.recordOffset = e == kDosDone ? GetLe32(offset, 0) : kEmptySlot;
  // The window's generation is stored with the index; a later change to the entries makes it
  // differ and the offset is loaded again.
  file.offsetFrom = CardFile::OffsetSource{e == kDosDone, file.current, file.entries.Generation()};
  return e;
}

// The whole record must lie between the start of the data and the index offset. With an index
// offset of 1000 and records of 100 bytes, 900 is the last offset accepted. The sum is made in 64
// bits so a huge offset cannot wrap round and pass.
bool CardStore::RecordInFile(const CardFile& file) const {
  return file.recordOffset >= file.dataStart &&
         uint64_t(file.recordOffset) + file.RecordSize() <= file.counters.indexOffset;
}

// The current position is counted from one, as Move returns it, so it is one more than the count
// after the last card. Held cards are included; a closed file gives two zeros.
void CardStore::GetCardCount(const CardFile& file, uint32_t& cards, uint32_t& current) {
  cards = file.IsOpen() ? file.counters.cards : 0;
  current = file.IsOpen() ? file.current + 1 : 0;
}

// --- cards -----------------------------------------------------------------------------------------

CardStatus CardStore::ReadCard(CardFile& file) {
  if (!file.IsOpen()) return CardStatus::kNotOpen;
  if (file.AfterLast()) return CardStatus::kNoCurrentCard;
  // A held record is not in the file yet, so it has to be written before the read below can find
  // it.
  if (uint16_t e = WriteHeld(file)) return WriteStatus(e);
  // The move that made the card current has just read its entry, unless something changed the
  // entries since (every change goes through the entries window, which then forgets).
  const CardFile::OffsetSource& from = file.offsetFrom;
  const bool loaded = from.known && from.index == file.current && from.generation == file.entries.Generation() &&
                      !(file.added.known && file.added.index == file.current);
  uint16_t e = loaded ? uint16_t(kDosDone) : LoadRecordOffset(file);
  if (e == kDosNoMemory) return CardStatus::kNoMemory;
  // An entry naming bytes outside the records is not a card.
  if (e != kDosDone || !RecordInFile(file)) return CardStatus::kNoCurrentCard;
  e = file.records.Read(dos_, file.handle, file.recordOffset, file.layout->Record());
  if (e == kDosNoMemory) return CardStatus::kNoMemory;
  return e == kDosDone ? CardStatus::kDone : CardStatus::kNoCurrentCard;
}

CardStatus CardStore::GetCardStamp(CardFile& file, CardStamp& stamp) {
  if (!file.IsOpen()) return CardStatus::kNotOpen;
  if (file.AfterLast()) return CardStatus::kNoCurrentCard;
  // Answered from memory, so asking for the stamp of a card just added does not force the held
  // adds out.
  if (file.added.known && file.added.index == file.current) {
    stamp = file.added.stamp;
    return CardStatus::kDone;
  }
  if (uint16_t e = WriteHeld(file)) return WriteStatus(e);
  uint16_t e = file.entries.Read(dos_, file.workHandle, uint32_t(EntryAt(file.current) + kStampAt), stamp.bytes);
  if (e == kDosNoMemory) return CardStatus::kNoMemory;
  return e == kDosDone ? CardStatus::kDone : CardStatus::kNoCurrentCard;
}

CardStamp CardStore::MakeStamp(const CardFile& file) {
  // The date again after the time, so a stamp made at midnight does not mix two days.
  DosDate date = dos_.Date();
  TimeOfDay time = dos_.Time();
  DosDate after = dos_.Date();
  if (after.day != date.day) {
    date = after;
    time = dos_.Time();
  }
  const CardFileCounters& c = file.counters;
  CardStamp stamp;
  // Word 0 and the count byte rank the cards made within one hundredth: they grow by one with
  // every card added and by 255 with every card deleted, so no two cards of a file get the same
  // stamp and the cards added at the end stand in the order of their stamps.
  const uint32_t recordSize = std::max<uint32_t>(file.RecordSize(), 1);
  stamp.SetWord(0, uint16_t((c.cards >> 8) + c.freeBytes / recordSize));
  stamp.SetWord(1, uint16_t((c.cards & 0xFF) << 8 | (time.second & 1) << 7 | (time.hundredths & 0x7F)));
  stamp.SetWord(2, uint16_t(time.hour << 11 | time.minute << 5 | time.second / 2));
  stamp.SetWord(3, uint16_t((date.year - 1980) << 9 | date.month << 5 | date.day));
  return stamp;
}

// The counters stand at the very start of the card file and go out through the records window's
// buffer.
uint16_t CardStore::WriteCounters(CardFile& file) {
  std::array<uint8_t, kCountersSize> bytes{};
  EncodeCounters(file.counters, bytes);
  const DosBlock* buffer = file.records.Buffer(dos_, bytes.size());
  if (!buffer) return kDosNoMemory;
  return WriteAt(dos_, file.handle, 0, bytes, *buffer);
}

// Puts the layout's record where the index offset points and inserts its entry at the current
// position. The position does not move, so the new card becomes the current one; another add
// without a move to the end goes in before it.
CardStatus CardStore::AddCard(CardFile& file) {
  if (!file.IsOpen()) return CardStatus::kNotOpen;
  if (file.accessLevel < kLevelToAdd) return CardStatus::kAccessTooLow;
  const uint32_t recordSize = file.RecordSize();
  if (uint64_t(file.counters.indexOffset) + recordSize > 0xFFFFFFFFull - IndexAreaSize(file.counters)) {
    return CardStatus::kWriteFailed;  // the file would outgrow 32-bit offsets
  }
  // Both buffers first, so a lack of memory changes nothing.
  const DosBlock* recordBuffer = file.records.Buffer(dos_, recordSize);
  const DosBlock* entryBuffer = file.entries.Buffer(dos_, kIndexEntrySize);
  if (!recordBuffer || !entryBuffer) return CardStatus::kNoMemory;
  // The record goes over the index area that readers copy: not while one copies it.
  if (!BeginChange(file)) return CardStatus::kWriteFailed;

  // Added at the end, the card's position is new; inserted before others, it moves them.
  const bool atEnd = file.current == file.counters.cards;
  // Only adds at the end can be held, since an insertion shifts the entries behind it.
  const bool hold = file.holdAdds && atEnd;
  if (!hold) {
    // The held cards are already in the counters, so they must reach the files before this record
    // and its entry are placed after or among them.
    if (uint16_t e = WriteHeld(file)) return WriteStatus(e);
  }
  const uint32_t recordAt = file.counters.indexOffset;
  file.changed = true;
  std::span<const uint8_t> record = file.layout->Record();
  if (hold) {
    file.heldRecords.insert(file.heldRecords.end(), record.begin(), record.end());
  } else if (uint16_t e = WriteAt(dos_, file.handle, recordAt, record, *recordBuffer)) {
    return WriteStatus(e);
  }

  std::array<uint8_t, kIndexEntrySize> entry{};
  PutLe32(entry, 0, recordAt);
  CardStamp stamp = MakeStamp(file);
  std::copy(stamp.bytes.begin(), stamp.bytes.end(), entry.begin() + kStampAt);
  if (!atEnd) ForgetStampPositions(file);
  // An insertion may shift the remembered card, and a failure below must not leave it standing.
  file.added.known = false;
  uint16_t e = kDosDone;
  if (hold) file.heldEntries.insert(file.heldEntries.end(), entry.begin(), entry.end());
  else e = InsertEntries(file, file.current, entry, *entryBuffer);
  if (e != kDosDone) {
    ForgetStampPositions(file);
    return WriteStatus(e);
  }
  // Positions still known here mean the card went at the end, so its index is the count before it
  // is raised below.
  if (file.stampPositionsKnown) file.stampPositions.emplace(stamp.Key(), file.counters.cards);

  // Raised only after the entry is in, because InsertEntries works out the end of the index area
  // from the old counters.
  file.counters.indexOffset += recordSize;
  file.counters.cards += 1;
  file.recordOffset = recordAt;
  file.offsetFrom.known = false;
  // Held adds go out once their records reach kHeldBytes. The counters in the file are left alone
  // until then, so they do not count cards that exist only in memory.
  if (hold) e = file.heldRecords.size() < kHeldBytes ? uint16_t(kDosDone) : WriteHeld(file);
  else e = WriteCounters(file);
  if (e == kDosDone) file.added = CardFile::AddedCard{true, file.current, recordAt, stamp};
  return WriteStatus(e);
}

// Inserts one or more entries before `index`. The counters must still describe the index area as
// it stands in the work file, without the new entries.
uint16_t CardStore::InsertEntries(CardFile& file, uint32_t index, std::span<const uint8_t> entries,
                                  const DosBlock& buffer) {
  const uint32_t at = EntryAt(index), end = uint32_t(IndexAreaSize(file.counters));
  // At the end only the bytes after the entries move; they are read at the first add.
  const bool atEnd = index == file.counters.cards;
  // The bytes after the entries are kept between adds and read again only when their length no
  // longer fits.
  if (atEnd && file.indexTail.size() != end - at) {
    file.indexTail.resize(end - at);
    if (ReadAt(dos_, file.workHandle, at, file.indexTail, buffer) != kDosDone) file.indexTail.clear();
  }
  return InsertBytes(dos_, file.workHandle, at, end, entries, buffer,
                     atEnd ? std::span<const uint8_t>(file.indexTail) : std::span<const uint8_t>());
}

void CardStore::HoldAdds(CardFile& file, bool on) {
  // Written out while holding is still on, so no held add is left behind when it ends.
  if (!on) WriteHeld(file);
  file.holdAdds = on;
}

uint16_t CardStore::WriteHeldAdds(CardFile& file) {
  const uint32_t held = uint32_t(file.heldEntries.size() / kIndexEntrySize);
  const DosBlock* recordBuffer = file.records.Buffer(dos_, file.RecordSize());
  const DosBlock* entryBuffer = file.entries.Buffer(dos_, kIndexEntrySize);
  if (!recordBuffer || !entryBuffer) return kDosNoMemory;
  // The counters already count the held cards; their records end at the index offset.
  const uint32_t recordAt = file.counters.indexOffset - uint32_t(file.heldRecords.size());
  if (uint16_t e = WriteAt(dos_, file.handle, recordAt, file.heldRecords, *recordBuffer)) return e;
  // The work file does not have the held entries yet, so the count is lowered while they are
  // inserted. With 100 cards of which 3 are held, they go in at index 97, and the count then
  // returns to 100 whether or not the insertion worked.
  file.counters.cards -= held;
  uint16_t e = InsertEntries(file, file.counters.cards, file.heldEntries, *entryBuffer);
  file.counters.cards += held;
  if (e == kDosDone) e = WriteCounters(file);
  if (e != kDosDone) return e;
  file.heldRecords.clear();
  file.heldEntries.clear();
  return kDosDone;
}

CardStatus CardStore::WriteCard(CardFile& file) {
  if (!file.IsOpen()) return CardStatus::kNotOpen;
  if (file.accessLevel < kLevelToChange) return CardStatus::kAccessTooLow;
  // After the last card there is nothing to overwrite, so the record becomes a new card. AddCard
  // then checks its own access level as well.
  if (file.AfterLast()) return AddCard(file);
  if (uint16_t e = WriteHeld(file)) return WriteStatus(e);
  // The offset is loaded afresh here, without ReadCard's shortcut, because the write below depends
  // on it.
  uint16_t e = LoadRecordOffset(file);
  if (e == kDosNoMemory) return CardStatus::kNoMemory;
  // Never write over bytes that are not this card's record.
  if (e != kDosDone || !RecordInFile(file)) return CardStatus::kNoCurrentCard;
  const DosBlock* buffer = file.records.Buffer(dos_, file.RecordSize());
  if (!buffer) return CardStatus::kNoMemory;
  if (!BeginChange(file)) return CardStatus::kWriteFailed;
  file.changed = true;
  return WriteStatus(WriteAt(dos_, file.handle, file.recordOffset, file.layout->Record(), *buffer));
}

CardStatus CardStore::DeleteCard(CardFile& file) {
  if (!file.IsOpen()) return CardStatus::kNotOpen;
  if (file.accessLevel < kLevelToChange) return CardStatus::kAccessTooLow;
  if (file.AfterLast()) return CardStatus::kNoCurrentCard;
  if (uint16_t e = WriteHeld(file)) return WriteStatus(e);
  const DosBlock* buffer = file.entries.Buffer(dos_, kIndexEntrySize);
  if (!buffer) return CardStatus::kNoMemory;
  if (!BeginChange(file)) return CardStatus::kWriteFailed;
  // The cards behind the deleted one each move down a place, so learned positions and the
  // remembered add no longer hold.
  ForgetStampPositions(file);
  file.added.known = false;
  file.changed = true;
  uint16_t e = RemoveBytes(dos_, file.workHandle, EntryAt(file.current), uint32_t(IndexAreaSize(file.counters)),
                           kIndexEntrySize, *buffer);
  if (e != kDosDone) return WriteStatus(e);
  file.counters.cards -= 1;
  // Only the index entry is removed. The record's bytes stay where they are and are counted as
  // free, and the index offset does not change.
  file.counters.freeBytes += file.RecordSize();
  e = WriteCounters(file);
  // The position stays, so the following card is now current, or the place after the last card if
  // the last one was deleted. Its offset is loaded to match.
  LoadRecordOffset(file);
  return WriteStatus(e);
}

}  // namespace mv
