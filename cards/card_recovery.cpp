#include "cards/card_recovery.h"

#include <algorithm>

#include "cards/card_file_facts.h"
#include "cards/index_area.h"
#include "cards/work_file.h"

namespace mv {

namespace {

// A program stopped after it began to put a new card's entry into the work file but before the
// header counted the card, with no commit log to carry the add (a log's add is all in one record
// or none of it in the files, commit_log.h): a build whose log could not be made, or an add too
// large for the log, or files an earlier version left: the work file is one entry longer than the header's index area, and
// taking the right 12 bytes out of it gives that area back (only that card is lost). Tried in
// this order:
// - the entry, once written: it names the record at the header's index offset;
// - a stop while the bytes after the entry's place were moving up, from the top down a page at a
//   time: from a page boundary on they have moved, and the 12 bytes before it are the same ones
//   again, not yet overwritten;
// - the room at the end (zeros), when the file had grown by it and nothing had moved yet;
// - the entry's place at the end of the entries, opened but not written (earlier versions moved
//   the bytes first and wrote the entry after);
// - a stop as in the second, at a smaller aligned piece (a move short of memory).
bool Without(std::vector<uint8_t>& area, size_t at, const HeaderFacts& facts) {
  std::vector<uint8_t> trial = area;
  trial.erase(trial.begin() + ptrdiff_t(at), trial.begin() + ptrdiff_t(at + kIndexEntrySize));
  if (!IndexAreaFits(trial, facts)) return false;
  area = std::move(trial);
  return true;
}

// The 12 bytes before `boundary` repeat after it.
bool MovedFrom(const std::vector<uint8_t>& area, size_t boundary) {
  return boundary >= kIndexEntrySize && boundary + kIndexEntrySize <= area.size() &&
         std::equal(area.begin() + ptrdiff_t(boundary - kIndexEntrySize), area.begin() + ptrdiff_t(boundary),
                    area.begin() + ptrdiff_t(boundary));
}

bool MovedPartWay(std::vector<uint8_t>& area, const HeaderFacts& facts, size_t from, size_t downTo) {
  for (size_t unit = from; unit >= downTo; unit /= 2) {
    for (size_t boundary = unit; boundary + kIndexEntrySize <= area.size(); boundary += unit) {
      if (MovedFrom(area, boundary) && Without(area, boundary - kIndexEntrySize, facts)) return true;
    }
  }
  return false;
}

bool WithoutCardInFlight(std::vector<uint8_t>& area, const HeaderFacts& facts) {
  constexpr size_t kPage = 4096, kSmallestPiece = 8;
  const uint32_t cards = facts.counters.cards;
  for (uint32_t i = 0; i <= cards; ++i) {
    const size_t at = kIndexEntrySize * size_t(i);
    if (GetLe32(area, at) == facts.counters.indexOffset && Without(area, at, facts)) return true;
  }
  const bool roomOfZeros =
      std::all_of(area.end() - ptrdiff_t(kIndexEntrySize), area.end(), [](uint8_t b) { return b == 0; });
  return MovedPartWay(area, facts, kPage, kPage) ||
         (roomOfZeros && Without(area, area.size() - kIndexEntrySize, facts)) ||
         Without(area, kIndexEntrySize * size_t(cards), facts) || MovedPartWay(area, facts, kPage / 2, kSmallestPiece);
}

// The card file's own index area, when it holds the whole one its header describes.
bool OwnArea(DosIo& dos, uint16_t card, const HeaderFacts& facts, std::vector<uint8_t>& own) {
  const uint64_t size = IndexAreaSize(facts.counters);
  if (uint64_t(facts.counters.indexOffset) + size > facts.fileSize) return false;
  own.resize(size_t(size));
  DosBlock buffer = CopyBuffer(dos, size);
  return buffer.ok() && ReadAt(dos, card, facts.counters.indexOffset, own, buffer) == kDosDone &&
         IndexAreaFits(own, facts);
}

// The work file is shorter than the card file's index area and holds only its start (or
// nothing): a program stopped while it opened the file, before its copy was done.
bool StartOf(DosIo& dos, const std::string& path, const std::vector<uint8_t>& own) {
  DosHandle handle(dos);
  uint32_t size = 0;
  if (dos.Open(path, kDosReadOnly, handle.get()) != kDosDone || dos.Size(handle.get(), size) != kDosDone ||
      size >= own.size())
    return false;
  if (size == 0) return true;
  std::vector<uint8_t> bytes(size);
  DosBlock buffer = CopyBuffer(dos, size);
  return buffer.ok() && ReadAt(dos, handle.get(), 0, bytes, buffer) == kDosDone &&
         std::equal(bytes.begin(), bytes.end(), own.begin());
}

}  // namespace

RecoveryResult RecoverCardFile(DosIo& dos, std::string_view cardFile, std::string_view workFile) {
  RecoveryResult result;
  DosHandle card(dos);
  HeaderFacts facts;
  uint16_t error = dos.Open(cardFile, kDosReadWrite, card.get());
  if (error == kDosDone && !ReadHeaderFacts(dos, card.get(), facts, error)) {
    result.status = error == kDosNoMemory ? RecoveryStatus::kNoMemory : RecoveryStatus::kNotCardFile;
    return result;
  }
  if (error != kDosDone) {
    result.status = error == kDosNoMemory ? RecoveryStatus::kNoMemory : RecoveryStatus::kNotCardFile;
    return result;
  }
  result.cards = facts.counters.cards;

  const std::string directory(DirectoryOf(cardFile));
  if (!workFile.empty()) {
    result.candidates.push_back(DirectoryOf(workFile).empty() ? directory + std::string(workFile) : std::string(workFile));
  } else {
    std::vector<std::string> names;
    if (FindDosNames(dos, directory + std::string(kWorkFilePrefix) + "*", kDosAttrNormal, names) == kDosNoMemory) {
      result.status = RecoveryStatus::kNoMemory;
      return result;
    }
    for (const std::string& name : names) {
      if (IsWorkFileName(name)) result.candidates.push_back(directory + name);
    }
  }

  const uint64_t expected = IndexAreaSize(facts.counters);
  std::vector<uint8_t> area;
  bool anyFound = false;
  for (const std::string& candidate : result.candidates) {
    std::vector<uint8_t> bytes;
    bool sized = false;
    bool inFlight = false;
    uint16_t e = ReadWholeFile(dos, candidate, expected, bytes, sized);
    if (e == kDosDone && !sized) {
      e = ReadWholeFile(dos, candidate, expected + kIndexEntrySize, bytes, sized);
      inFlight = sized && WithoutCardInFlight(bytes, facts);
      sized = inFlight;
    }
    if (e == kDosNoMemory) {
      result.status = RecoveryStatus::kNoMemory;
      return result;
    }
    if (e != kDosFileNotFound && e != kDosPathNotFound) anyFound = true;
    if (e == kDosDone && sized && IndexAreaFits(bytes, facts)) {
      result.fitting.push_back(candidate);
      result.cardInFlightLeftOut = inFlight;
      area = std::move(bytes);
    }
  }
  if (result.fitting.empty()) {
    result.status = anyFound ? RecoveryStatus::kNoFit : RecoveryStatus::kNoWorkFile;
    // Work files that are only the start of the card file's own index area hold nothing it
    // lacks: the card file is whole as it is. They are left alone, as a program may be opening it.
    std::vector<uint8_t> own;
    if (anyFound && OwnArea(dos, card.get(), facts, own) &&
        std::all_of(result.candidates.begin(), result.candidates.end(),
                    [&](const std::string& c) { return !DosNameExists(dos, c, error) || StartOf(dos, c, own); })) {
      result.status = RecoveryStatus::kAlreadyWhole;
      result.workFileCutShort = true;
      for (const std::string& c : result.candidates)
        if (result.workFile.empty() && DosNameExists(dos, c, error)) result.workFile = c;
    }
    return result;
  }
  if (result.fitting.size() > 1) {
    result.status = RecoveryStatus::kSeveral;
    return result;
  }
  result.workFile = result.fitting.front();

  DosBlock buffer = CopyBuffer(dos, area.size());
  if (!buffer.ok()) {
    result.status = RecoveryStatus::kNoMemory;
    return result;
  }
  // A card file that already holds this index area may be open in a program that still runs.
  if (uint64_t(facts.counters.indexOffset) + area.size() <= facts.fileSize) {
    std::vector<uint8_t> own(area.size());
    if (ReadAt(dos, card.get(), facts.counters.indexOffset, own, buffer) == kDosDone && own == area) {
      result.status = RecoveryStatus::kAlreadyWhole;
      return result;
    }
  }
  error = WriteAt(dos, card.get(), facts.counters.indexOffset, area, buffer);
  if (error == kDosDone) error = dos.Commit(card.get());
  card.Close();
  if (error != kDosDone) {
    result.status = RecoveryStatus::kWriteFailed;
    return result;
  }
  dos.Delete(result.workFile);
  result.status = RecoveryStatus::kRecovered;
  return result;
}

std::string DescribeRecovery(const RecoveryResult& r, std::string_view cardFile) {
  const std::string card(cardFile);
  auto list = [](const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
  };
  switch (r.status) {
    case RecoveryStatus::kRecovered:
      return card + ": index area of " + std::to_string(r.cards) + " cards written back from " + r.workFile +
             ", which is deleted" +
             (r.cardInFlightLeftOut ? " (the card being added when the program stopped is left out)" : "");
    case RecoveryStatus::kAlreadyWhole:
      if (r.workFileCutShort)
        return card + ": already whole; " + r.workFile +
               " holds only the start of its index (a program stopped while opening it, or is opening it)";
      return card + ": already whole; " + r.workFile + " holds the same index (a program may still have it open)";
    case RecoveryStatus::kNoWorkFile:
      return card + ": no work file found beside it";
    case RecoveryStatus::kNoFit:
      return card + ": no work file fits its header (" + std::to_string(r.cards) + " cards): " + list(r.candidates);
    case RecoveryStatus::kSeveral:
      return card + ": several work files fit, name the one to use: " + list(r.fitting);
    case RecoveryStatus::kNotCardFile:
      return card + ": cannot be opened, or is not a card file";
    case RecoveryStatus::kWriteFailed:
      return card + ": writing the index area failed; " + r.workFile + " is kept";
    case RecoveryStatus::kNoMemory:
      return card + ": not enough memory";
  }
  return card;
}

}  // namespace mv
