#include "cards/card_file_check.h"

#include <unordered_set>

#include "cards/card_file_facts.h"
#include "cards/commit_log.h"
#include "cards/index_area.h"
#include "cards/work_file.h"

namespace mv {

namespace {

constexpr const char* kRunCardfix = " (a program stopped with the file open: run cardfix)";

void CheckLayout(const std::vector<uint8_t>& file, const CardLayout& layout, CardFileCheck& out) {
  CardLayout stored;
  std::span<const uint8_t> from(file);
  if (CardLayout::FromStored(from.subspan(kStoredLayoutAt), stored) != LayoutStatus::kDone)
    out.problems.push_back("the stored layout is damaged");
  else if (!LayoutsCompatible(stored, layout))
    out.problems.push_back("the stored layout does not fit the \"" + std::string(layout.Name()) + "\" cards");
}

void CheckIndexArea(const std::vector<uint8_t>& file, const HeaderFacts& facts, CardFileCheck& out) {
  const CardFileCounters& c = facts.counters;
  const uint64_t areaEnd = uint64_t(c.indexOffset) + IndexAreaSize(c);
  if (areaEnd > facts.fileSize) {
    out.problems.push_back("the index area of " + std::to_string(c.cards) + " cards is missing or cut short" +
                           kRunCardfix);
    return;
  }
  // Bytes after it are normal: a close after a delete writes a shorter area and the file never
  // shrinks.
  std::vector<uint8_t> area(file.begin() + c.indexOffset, file.begin() + ptrdiff_t(areaEnd));
  if (!IndexAreaFits(area, facts)) {
    out.problems.push_back("the index area does not fit the header: an entry names no record, or a slot is gone" +
                           std::string(kRunCardfix));
    return;
  }
  std::unordered_set<uint32_t> records;
  std::unordered_set<uint64_t> stamps;
  out.cards.reserve(c.cards);
  for (uint32_t i = 0; i < c.cards; ++i) {
    CheckedCard card;
    card.recordOffset = GetLe32(area, kIndexEntrySize * i);
    std::copy_n(area.begin() + ptrdiff_t(kIndexEntrySize * i + kIndexSlotSize), CardStamp::kSize,
                card.stamp.bytes.begin());
    if (!records.insert(card.recordOffset).second)
      out.problems.push_back("card " + std::to_string(i + 1) + " shares its record with an earlier card");
    if (!stamps.insert(card.stamp.Key()).second)
      out.problems.push_back("card " + std::to_string(i + 1) + " has the stamp of an earlier card");
    card.record.assign(file.begin() + card.recordOffset, file.begin() + card.recordOffset + facts.recordSize);
    out.cards.push_back(std::move(card));
  }
}

}  // namespace

CardFileCheck CheckCardFile(DosIo& dos, std::string_view cardFile, const CardLayout& layout) {
  CardFileCheck out;
  std::vector<uint8_t> file;
  HeaderFacts facts;
  {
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
    file.resize(facts.fileSize);
    DosBlock buffer = CopyBuffer(dos, file.size());
    if (!buffer.ok() || (error = ReadAt(dos, card.get(), 0, file, buffer)) != kDosDone) {
      out.problems.push_back("cannot be read whole");
      return out;
    }
  }
  out.counters = facts.counters;
  if (GetLe16(file, kFlagsAt) & kFlagWorkNumber) out.problems.push_back("the header names a work file");
  CheckLayout(file, layout, out);
  if (facts.recordSize != layout.RecordSize()) return out;
  CheckIndexArea(file, facts, out);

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
