#include "cards/card_recovery.h"

#include "cards/card_file_facts.h"
#include "cards/index_area.h"
#include "cards/work_file.h"

namespace mv {

namespace {

// A program stopped after it put a new card's entry into the work file but before the header
// counted the card: the work file holds one entry more than the header knows. That entry names
// the record at the header's index offset (where the new card was written) or, when the stop
// came while the entry's place was being opened at the end, sits at the end of the entries.
// Taking it out leaves the index area the header describes; only that card is lost. A stop
// after the work file grew by the entry's room, before anything moved, leaves that room at the
// very end.
bool WithoutCardInFlight(std::vector<uint8_t>& area, const HeaderFacts& facts) {
  const uint32_t cards = facts.counters.cards;
  if (std::vector<uint8_t> trial(area.begin(), area.end() - ptrdiff_t(kIndexEntrySize)); IndexAreaFits(trial, facts)) {
    area = std::move(trial);
    return true;
  }
  for (uint32_t i = 0; i <= cards; ++i) {
    const size_t at = kIndexEntrySize * size_t(i);
    if (i != cards && GetLe32(area, at) != facts.counters.indexOffset) continue;
    std::vector<uint8_t> trial = area;
    trial.erase(trial.begin() + ptrdiff_t(at), trial.begin() + ptrdiff_t(at + kIndexEntrySize));
    if (IndexAreaFits(trial, facts)) {
      area = std::move(trial);
      return true;
    }
  }
  return false;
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
