// Finding a card by its stamp. The stamps of a file that was only added to at the end stand in
// order (CardStamp::Order), as in every catalog the builders make: a binary search over the work
// file's entries then finds a card in a few reads, with nothing built from every entry at the
// open. A file whose stamps are out of order (cards inserted before others, a clock set back)
// still finds every card: when the search in order does not come upon the stamp, a pass over the
// entries from the first on does, and notes where each stamp stands for the searches after it.
#include <algorithm>
#include <vector>

#include "cards/card_store.h"
#include "cards/index_area.h"

namespace mv {
namespace {

constexpr size_t kStampAt = 4;  // in an index entry, after the record offset
// The search in order keeps what it reads in its first twelve levels: the rest of a search of
// 100,000 cards then lies within a few hundred bytes of the work file, mostly one read.
constexpr uint32_t kProbedPlaces = (1u << 12) - 1;

uint32_t EntryAt(uint32_t index) { return uint32_t(kIndexEntrySize * index); }

}  // namespace

bool CardStore::FindStamp(CardFile& file, const CardStamp& stamp, uint32_t& index) {
  return LookUpStamp(file, stamp, index) || (CatchUp(file) && LookUpStamp(file, stamp, index));
}

bool CardStore::LookUpStamp(CardFile& file, const CardStamp& stamp, uint32_t& index) {
  // A file that has needed the pass has its stamps noted: a look-up, exact even where stamps repeat.
  if (file.stampPositionsKnown) {
    return (file.stampPositions.unique() && NextToCurrent(file, stamp, index)) ||
           file.stampPositions.find(stamp.Key(), index);
  }
  if (NextToCurrent(file, stamp, index) || SearchInOrder(file, stamp, index)) return true;
  LearnStampPositions(file);
  if (!file.stampPositionsKnown) return ScanForStamp(file, stamp, index);
  return file.stampPositions.find(stamp.Key(), index);
}

uint16_t CardStore::ReadStampAt(CardFile& file, uint32_t index, CardStamp& stamp) {
  return file.entries.Read(dos_, file.workHandle, EntryAt(index) + kStampAt, stamp.bytes);
}

bool CardStore::NextToCurrent(CardFile& file, const CardStamp& stamp, uint32_t& index) {
  // Stepping through an index mostly goes from a card to its neighbour (cards added together
  // stand together), whose entry the work file's window holds already. The neighbour is the
  // first card with the stamp when the entry before it ranks before it, as in order.
  for (uint32_t candidate : {file.current - 1, file.current + 1}) {
    if (candidate >= file.counters.cards) continue;  // also the one before the first
    CardStamp there, before;
    if (!file.entries.Holds(EntryAt(candidate) + kStampAt, CardStamp::kSize) ||
        ReadStampAt(file, candidate, there) != kDosDone || there != stamp)
      continue;
    if (candidate > 0 && (ReadStampAt(file, candidate - 1, before) != kDosDone || before.Order() >= stamp.Order()))
      continue;
    index = candidate;
    return true;
  }
  return false;
}

bool CardStore::SearchInOrder(CardFile& file, const CardStamp& stamp, uint32_t& index) {
  // The first entry whose stamp does not rank before the one sought.
  const uint64_t sought = stamp.Order();
  uint32_t low = 0, high = file.counters.cards, place = 0;
  CardStamp there;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (!ProbeStamp(file, middle, place, there)) return false;
    const bool right = there.Order() < sought;
    if (right) low = middle + 1;
    else high = middle;
    place = place < kProbedPlaces ? 2 * place + (right ? 2 : 1) : kProbedPlaces;
  }
  if (low == file.counters.cards || ReadStampAt(file, low, there) != kDosDone || there != stamp) return false;
  index = low;
  return true;
}

bool CardStore::ProbeStamp(CardFile& file, uint32_t index, uint32_t place, CardStamp& stamp) {
  if (place >= kProbedPlaces) return ReadStampAt(file, index, stamp) == kDosDone;
  if (file.probedStamps.size() < kProbedPlaces) file.probedStamps.resize(kProbedPlaces);
  CardFile::ProbedStamp& probed = file.probedStamps[place];
  const uint64_t changes = file.entries.Changes();
  if (probed.known && probed.changes == changes && probed.cards == file.counters.cards) {
    stamp = probed.stamp;
    return true;
  }
  if (ReadStampAt(file, index, stamp) != kDosDone) return false;
  probed = CardFile::ProbedStamp{true, file.counters.cards, changes, stamp};
  return true;
}

void CardStore::LearnStampPositions(CardFile& file) {
  file.stampPositions.clear();
  file.stampPositions.reserve(file.counters.cards);
  uint32_t perRead = FileWindow::kDefaultSize / kIndexEntrySize;
  std::vector<uint8_t> entries;
  for (uint32_t first = 0; first < file.counters.cards;) {
    uint32_t count = std::min(perRead, file.counters.cards - first);
    entries.resize(size_t(count) * kIndexEntrySize);
    if (file.entries.Read(dos_, file.workHandle, EntryAt(first), entries) != kDosDone) {
      file.stampPositions.clear();
      return;  // searches scan the entries as they go
    }
    for (uint32_t i = 0; i < count; ++i) {
      CardStamp s;
      std::copy_n(entries.begin() + ptrdiff_t(i * kIndexEntrySize + kStampAt), CardStamp::kSize, s.bytes.begin());
      file.stampPositions.emplace(s.Key(), first + i);  // the first entry with a stamp wins
    }
    first += count;
  }
  file.stampPositionsKnown = true;
}

void CardStore::ForgetStampPositions(CardFile& file) {
  file.stampPositionsKnown = false;
  file.stampPositions.clear();
}

bool CardStore::ScanForStamp(CardFile& file, const CardStamp& stamp, uint32_t& index) {
  // A window's worth of entries at a time; one at a time when memory is short.
  uint32_t perRead = FileWindow::kDefaultSize / kIndexEntrySize;
  std::vector<uint8_t> entries;
  for (uint32_t first = 0; first < file.counters.cards;) {
    uint32_t count = std::min(perRead, file.counters.cards - first);
    entries.resize(size_t(count) * kIndexEntrySize);
    uint16_t e = file.entries.Read(dos_, file.workHandle, EntryAt(first), entries);
    if (e == kDosNoMemory && perRead > 1) {
      perRead = 1;
      continue;
    }
    if (e != kDosDone) return false;
    for (uint32_t i = 0; i < count; ++i) {
      auto at = entries.begin() + ptrdiff_t(i * kIndexEntrySize + kStampAt);
      if (std::equal(stamp.bytes.begin(), stamp.bytes.end(), at)) {
        index = first + i;
        return true;
      }
    }
    first += count;
  }
  return false;
}

}  // namespace mv
