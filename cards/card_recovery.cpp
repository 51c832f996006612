#include "cards/card_recovery.h"

#include <algorithm>
#include <cctype>

#include "cards/card_file_format.h"
#include "cards/index_area.h"
#include "cards/work_file.h"

namespace mv {
namespace {

// A DOS handle closed when it goes.
class DosHandle {
 public:
  explicit DosHandle(DosIo& dos) : dos_(dos) {}
  ~DosHandle() { Close(); }
  DosHandle(const DosHandle&) = delete;
  DosHandle& operator=(const DosHandle&) = delete;
  uint16_t& get() { return handle_; }
  void Close() {
    if (handle_ != kDosClosedHandle) dos_.Close(handle_);
    handle_ = kDosClosedHandle;
  }

 private:
  DosIo& dos_;
  uint16_t handle_ = kDosClosedHandle;
};

// What the card file's header says about the index area that belongs to it.
struct HeaderFacts {
  CardFileCounters counters;
  uint32_t dataStart = 0;
  uint32_t recordSize = 0;
  uint32_t fileSize = 0;
};

bool ReadHeader(DosIo& dos, uint16_t handle, HeaderFacts& facts, uint16_t& error) {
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
  facts.recordSize = blockSize >= recordOffset ? uint32_t(blockSize - recordOffset) : 0;
  // The records the header counts must all be there; only the index area after them may be lost.
  return recordOffset >= kStoredLayoutHeaderSize && blockSize >= recordOffset &&
         facts.counters.indexOffset >= facts.dataStart && facts.counters.indexOffset <= facts.fileSize;
}

// The work file holds exactly the header's index area, and each entry names a whole record.
bool FitsHeader(const std::vector<uint8_t>& area, const HeaderFacts& facts) {
  const CardFileCounters& c = facts.counters;
  if (area.size() != IndexAreaSize(c)) return false;
  const uint64_t size = IndexSize(c);
  if (GetLe32(area, kIndexEntrySize * size_t(c.cards)) != kEmptySlot) return false;
  if (GetLe32(area, size_t(size) - kIndexSlotSize) != kEmptySlot) return false;
  for (uint32_t i = 0; i < c.cards; ++i) {
    uint32_t offset = GetLe32(area, kIndexEntrySize * size_t(i));
    if (offset < facts.dataStart || uint64_t(offset) + facts.recordSize > c.indexOffset) return false;
    // Without pictures between them, records follow each other from the end of the layout.
    if (c.pictures == 0 && facts.recordSize > 0 && (offset - facts.dataStart) % facts.recordSize != 0) return false;
  }
  return true;
}

bool IsWorkFileName(std::string_view name) {
  if (name.size() <= kWorkFilePrefix.size() || name.size() > kWorkFilePrefix.size() + 4) return false;
  std::string upper(name);
  for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
  if (upper.compare(0, kWorkFilePrefix.size(), kWorkFilePrefix) != 0) return false;
  return std::all_of(upper.begin() + ptrdiff_t(kWorkFilePrefix.size()), upper.end(),
                     [](char ch) { return std::isxdigit(uint8_t(ch)) != 0; });
}

// The whole of a file, if it is `expected` bytes long.
uint16_t ReadWhole(DosIo& dos, std::string_view path, uint64_t expected, std::vector<uint8_t>& bytes, bool& sized) {
  sized = false;
  DosHandle handle(dos);
  if (uint16_t e = dos.Open(path, kDosReadOnly, handle.get())) return e;
  uint32_t size = 0;
  if (uint16_t e = dos.Size(handle.get(), size)) return e;
  if (size != expected) return kDosDone;
  sized = true;
  bytes.resize(size);
  DosBlock buffer = CopyBuffer(dos, size);
  if (!buffer.ok()) return buffer.error();
  return ReadAt(dos, handle.get(), 0, bytes, buffer);
}

}  // namespace

RecoveryResult RecoverCardFile(DosIo& dos, std::string_view cardFile, std::string_view workFile) {
  RecoveryResult result;
  DosHandle card(dos);
  HeaderFacts facts;
  uint16_t error = dos.Open(cardFile, kDosReadWrite, card.get());
  if (error == kDosDone && !ReadHeader(dos, card.get(), facts, error)) {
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
    uint16_t e = ReadWhole(dos, candidate, expected, bytes, sized);
    if (e == kDosNoMemory) {
      result.status = RecoveryStatus::kNoMemory;
      return result;
    }
    if (e != kDosFileNotFound && e != kDosPathNotFound) anyFound = true;
    if (e == kDosDone && sized && FitsHeader(bytes, facts)) {
      result.fitting.push_back(candidate);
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
             ", which is deleted";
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
