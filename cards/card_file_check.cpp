/*
 * Collects everything found wrong with a card file as it lies on disk, going on past a fault where
 * later checks still make sense. CheckCardFile takes the header facts, closes its handle and
 * passes the facts to CheckIndexArea; CheckLayout and CheckIndexArea add to the same result. The
 * index area is walked a second time only when values repeat, to name the cards. Work files and a
 * commit log beside the file come last.
 */
#include "cards/card_file_check.h"

#include <algorithm>

#include "cards/card_file_check_reader.h"
#include "cards/card_file_check_repeats.h"
#include "cards/card_file_facts.h"
#include "cards/commit_log.h"
#include "cards/index_area.h"
#include "cards/work_file.h"

namespace mv {

namespace {

// The index area lives in the work file while a program has the card file open, so one that
// stopped may have left none here.
constexpr const char* kRunCardfix = " (a program stopped with the file open: run cardfix)";

// Neither finding ends the check. Taking the bytes from 26 on needs start to reach past the
// header, which holds because ReadHeaderFacts refuses a record offset below 32.
void CheckLayout(const std::vector<uint8_t>& start, const CardLayout& layout, CardFileCheck& out) {
  CardLayout stored;
  std::span<const uint8_t> from(start);
  if (CardLayout::FromStored(from.subspan(kStoredLayoutAt), stored) != LayoutStatus::kDone)
    out.problems.push_back("the stored layout is damaged");
  else if (!LayoutsCompatible(stored, layout))
    out.problems.push_back("the stored layout does not fit the \"" + std::string(layout.Name()) + "\" cards");
}

void CheckIndexArea(DosIo& dos, std::string_view cardFile, const HeaderFacts& facts, CardFileCheck& out) {
  const CardFileCounters& c = facts.counters;
  const uint64_t areaEnd = uint64_t(c.indexOffset) + IndexAreaSize(c);
  // This comes before the counts are used: it keeps the area within a 32-bit file size, so the
  // casts below cut nothing, and a damaged card count cannot reserve more than one element per 12
  // bytes of file.
  if (areaEnd > facts.fileSize) {
    out.problems.push_back("the index area of " + std::to_string(c.cards) + " cards is missing or cut short" +
                           kRunCardfix);
    return;
  }
  // Bytes after it are normal: a close after a delete writes a shorter area and the file never
  // shrinks. The end slot after the entries and the final slot must be in place, and each entry
  // must name a whole record.
  CheckedCardReader reader(dos, cardFile, facts);
  bool fits = reader.ok();
  std::vector<uint8_t> slot;
  // With 3 cards and no pictures or reserved entries, IndexSize is 12 x 3 + 4 x 2 = 44, so the end
  // slot is looked for at index offset + 36 and the final slot at + 40.
  for (uint64_t at : {uint64_t(c.indexOffset) + kIndexEntrySize * uint64_t(c.cards), c.indexOffset + IndexSize(c) - kIndexSlotSize})
    fits = fits && reader.Read(uint32_t(at), slot, kIndexSlotSize) && GetLe32(slot, 0) == kEmptySlot;
  std::vector<uint32_t> records;
  std::vector<uint64_t> stamps;
  records.reserve(c.cards);
  stamps.reserve(c.cards);
  uint32_t offset = 0;
  CardStamp stamp;
  while (fits && reader.NextEntry(offset, stamp)) {
    fits = EntryFits(offset, facts);
    records.push_back(offset);
    stamps.push_back(stamp.Key());
  }
  // NextEntry returns false both after the last card and on a failed read, so reader.ok() must be
  // asked before the lists count as complete.
  if (!fits || !reader.ok()) {
    out.problems.push_back("the index area does not fit the header: an entry names no record, or a slot is gone" +
                           std::string(kRunCardfix));
    return;
  }
  // Two cards on one record, or with one stamp: the later card of each is named, in card order.
  const std::vector<uint64_t> sharedRecords = RepeatedValues(records.size(), [&](size_t i, uint64_t& v) {
    v = records[i];
    return true;
  });
  const std::vector<uint64_t> sharedStamps = RepeatedValues(stamps.size(), [&](size_t i, uint64_t& v) {
    v = stamps[i];
    return true;
  });
  records = {};
  stamps = {};
  if (!sharedRecords.empty() || !sharedStamps.empty()) {
    std::vector<uint64_t> recordsSeen;
    std::vector<uint64_t> stampsSeen;
    // The first card with a shared value is only remembered; each later one is reported, so stamps
    // A, B, A, A name cards 3 and 4. The binary search relies on RepeatedValues giving its values
    // sorted.
    auto seenBefore = [](auto& seen, const auto& shared, auto value) {
      if (!std::binary_search(shared.begin(), shared.end(), value)) return false;
      if (std::find(seen.begin(), seen.end(), value) != seen.end()) return true;
      seen.push_back(value);
      return false;
    };
    CheckedCardReader again(dos, cardFile, facts);
    for (uint32_t i = 0; again.NextEntry(offset, stamp); ++i) {
      if (seenBefore(recordsSeen, sharedRecords, uint64_t(offset)))
        out.problems.push_back("card " + std::to_string(i + 1) + " shares its record with an earlier card");
      if (seenBefore(stampsSeen, sharedStamps, stamp.Key()))
        out.problems.push_back("card " + std::to_string(i + 1) + " has the stamp of an earlier card");
    }
    if (!again.ok()) {
      out.problems.push_back("cannot be read whole");
      return;
    }
  }
  // Repeated records or stamps do not prevent this: each entry still names a whole record, so all
  // the cards can be read.
  out.cardsReadable = true;
}

}  // namespace

CardFileCheck CheckCardFile(DosIo& dos, std::string_view cardFile, const CardLayout& layout) {
  CardFileCheck out;
  std::vector<uint8_t> start;  // the header and the stored layout
  HeaderFacts& facts = out.facts;
  {
    // The handle lives only in this block, so it is closed before CheckIndexArea opens the file
    // again.
    DosHandle card(dos);
    uint16_t error = dos.Open(cardFile, kDosReadOnly, card.get());
    if (error != kDosDone) {
      out.problems.push_back("cannot be opened (DOS error " + std::to_string(error) + ")");
      return out;
    }
    if (!ReadHeaderFacts(dos, card.get(), facts, error)) {
      out.problems.push_back(error == kDosDone ? "not a card file, or records the header counts are missing"
                                               : "cannot be read (DOS error " + std::to_string(error) + ")");
      return out;
    }
    start.resize(facts.dataStart);
    DosBlock buffer = CopyBuffer(dos, start.size());
    if (!buffer.ok() || (error = ReadAt(dos, card.get(), 0, start, buffer)) != kDosDone) {
      out.problems.push_back("cannot be read whole");
      return out;
    }
  }
  out.counters = facts.counters;
  if (GetLe16(start, kFlagsAt) & kFlagWorkNumber) out.problems.push_back("the header names a work file");
  CheckLayout(start, layout, out);
  // With another record size the check ends here, cardsReadable still false and no work file or
  // log looked for.
  if (facts.recordSize != layout.RecordSize()) return out;
  CheckIndexArea(dos, cardFile, facts, out);

  std::vector<std::string> names;
  FindDosNames(dos, std::string(DirectoryOf(cardFile)) + std::string(kWorkFilePrefix) + "*", kDosAttrNormal, names);
  const bool whole = out.problems.empty();
  for (const std::string& name : names)
    if (IsWorkFileName(name))
      (whole ? out.notes : out.problems)
          .push_back("work file " + name + " beside it: a program has the file open, or stopped" +
                     (whole ? std::string(" (it holds nothing the file lacks)") : " (run cardfix when none runs)"));
  // Commits a stopped program made through its log are not in the files until they are applied.
  const CommitLogState log = InspectCommitLog(dos, cardFile);
  if (log.present) {
    const std::string path = CommitLogPath(cardFile);
    const std::string name = path.substr(DirectoryOf(path).size());
    // The order decides the verdict: damage is a problem even while the log is in use, but commits
    // in it are one only when it is not.
    if (!log.corruption.empty())
      out.problems.push_back("commit log " + name + " beside it is damaged (" + log.corruption +
                             "): cardfix refuses it and writes nothing of it");
    else if (log.inUse)
      out.notes.push_back("commit log " + name + " beside it: a program has the file open and commits through it");
    else if (log.records > 0)
      out.problems.push_back("commit log " + name + " beside it holds " + std::to_string(log.records) +
                             " commits the files may lack: a program stopped with the file open (run cardfix: it "
                             "applies them first)");
    else
      out.notes.push_back("commit log " + name + " beside it: a program has the file open, or stopped (it holds "
                          "nothing the files lack)");
  }
  return out;
}

}  // namespace mv
