// Opening and closing card files.
#include "cards/card_store.h"

#include <algorithm>
#include <vector>

#include "cards/index_area.h"
#include "cards/work_file.h"

namespace mv {
namespace {

std::string_view UpToNul(std::string_view text) { return text.substr(0, std::min(text.find('\0'), text.size())); }

}  // namespace

void CardStore::MarkClosed(CardFile& file) { file = CardFile{}; }

void CardStore::Abandon(CardFile& file) {
  file.records.Release();
  file.entries.Release();
  if (file.workHandle != kDosClosedHandle) {
    dos_.Close(file.workHandle);
    dos_.Delete(file.workPath);
  }
  if (file.handle != kDosClosedHandle) dos_.Close(file.handle);
  MarkClosed(file);
}

OpenStatus CardStore::OpenCardFile(CardFile& file, std::string_view name, CardLayout& layout, uint16_t mode,
                                   uint16_t opened) {
  // Opening an open CardFile again would lose its handles and leave its work file behind.
  if (file.IsOpen()) {
    if (opened != kDosClosedHandle) dos_.Close(opened);
    return OpenStatus::kOtherFailure;
  }
  name = UpToNul(name);
  MarkClosed(file);
  file.layout = file.programLayout = &layout;
  if (name.empty() || name.size() + 1 > kCardPathLimit) {
    if (opened != kDosClosedHandle) dos_.Close(opened);
    return OpenStatus::kOtherFailure;
  }

  bool created = false;
  OpenStatus status = opened != kDosClosedHandle ? TakeOver(file, opened, mode, created)
                                                 : OpenOrCreate(file, name, mode, created);
  // Another program changing the file holds it until its index area is whole again.
  const bool shared = status == OpenStatus::kDone && !created && LockShared(file);
  if (status == OpenStatus::kDone && !created && !shared) status = OpenStatus::kNotFound;
  if (status == OpenStatus::kDone) status = created ? WriteNewFile(file, name) : CheckExisting(file, mode);
  if (status == OpenStatus::kDone && !created) status = CheckWorkNumber(file, name);
  if (status == OpenStatus::kDone) status = SetUpWorkFile(file, name);
  if (shared) UnlockShared(file);
  if (status == OpenStatus::kDone) status = CheckPassword(file);
  if (status != OpenStatus::kDone) {
    Abandon(file);
    return status;
  }
  file.current = 0;
  LoadRecordOffset(file);
  return OpenStatus::kDone;
}

bool CardStore::BeginChange(CardFile& file) {
  if (!TakeChangeLock(file)) return false;
  // The work file's copy reaches the disk before the first change, which overwrites the card
  // file's own index area with a record: whenever the system stops, one of the two holds the
  // index. A program that only reads leaves the card file whole and needs no such flush (one per
  // open, of the whole index area, for every search of every door).
  if (!file.workCommitted && dos_.Commit(file.workHandle) != kDosDone) return false;
  file.workCommitted = true;
  return true;
}

OpenStatus CardStore::OpenOrCreate(CardFile& file, std::string_view name, uint16_t mode, bool& created) {
  created = false;
  uint16_t e = kDosDone;
  if (mode != kCreateReplacing) {
    e = dos_.Open(name, kDosReadWrite, file.handle);
    const bool onlyOpens = mode == kOpenExisting || mode == kOpenStoredLayout;
    if (e == kDosDone) {
      if (mode == kCreateNew) return OpenStatus::kCannotCreate;
      // A file of no bytes holds nothing: a program stopped between creating it and writing its
      // header. Open-or-create makes it anew rather than refuse it for ever.
      uint32_t size = 1;
      if (onlyOpens || dos_.Size(file.handle, size) != kDosDone || size != 0) return OpenStatus::kDone;
      dos_.Close(file.handle);
      file.handle = kDosClosedHandle;
    } else {
      if (e == kDosNoMemory) return OpenStatus::kNoMemory;
      if (onlyOpens) return OpenStatus::kNotFound;
      // Only a file that is not there is created: creating truncates, and a file that exists but
      // cannot be opened (in use, no access) must not be emptied.
      if (e != kDosFileNotFound) return OpenStatus::kNotFound;
    }
  }
  e = dos_.Create(name, kDosAttrNormal, file.handle);
  if (e == kDosNoMemory) return OpenStatus::kNoMemory;
  if (e != kDosDone) {
    file.handle = kDosClosedHandle;
    return OpenStatus::kCannotCreate;
  }
  created = true;
  return OpenStatus::kDone;
}

OpenStatus CardStore::TakeOver(CardFile& file, uint16_t opened, uint16_t mode, bool& created) {
  file.handle = opened;
  created = false;
  uint32_t size = 0;
  if (dos_.Size(file.handle, size) != kDosDone) return OpenStatus::kNotFound;
  const bool onlyOpens = mode == kOpenExisting || mode == kOpenStoredLayout;
  if (size > 0 && mode == kCreateNew) return OpenStatus::kCannotCreate;
  // Made anew as OpenOrCreate makes it: replaced, or a file of no bytes that is to be created.
  if (size == 0 && !onlyOpens) {
    created = true;
  } else if (mode == kCreateReplacing) {
    uint32_t position = 0;
    uint16_t done = 0;
    DosBlock buffer(dos_, 1);
    if (!buffer.ok()) return OpenStatus::kNoMemory;
    if (dos_.Seek(file.handle, kDosFromStart, 0, position) != kDosDone ||
        dos_.Write(file.handle, buffer.at(), 0, done) != kDosDone)
      return OpenStatus::kCannotCreate;
    created = true;
  }
  return OpenStatus::kDone;
}

OpenStatus CardStore::WriteNewFile(CardFile& file, std::string_view name) {
  const CardLayout& layout = *file.layout;
  file.dataStart = uint32_t(kCardFileHeaderSize + layout.RecordOffset());
  file.counters = CardFileCounters{0, file.dataStart, 0, 0, 0};
  file.flags = 0;

  std::vector<uint8_t> bytes(kCardFileHeaderSize);
  EncodeCounters(file.counters, bytes);
  PutLe32(bytes, kSignatureAt, kCardFileSignature);
  PutLe16(bytes, kFlagsAt, file.flags);
  auto stored = layout.StoredBytes();
  bytes.insert(bytes.end(), stored.begin(), stored.end());
  auto area = EmptyIndexArea();
  bytes.insert(bytes.end(), area.begin(), area.end());

  DosBlock buffer = CopyBuffer(dos_, bytes.size());
  uint16_t e = buffer.ok() ? WriteAt(dos_, file.handle, 0, bytes, buffer) : buffer.error();
  if (e == kDosDone) return OpenStatus::kDone;
  // A partly written file is of no use to anyone.
  dos_.Close(file.handle);
  file.handle = kDosClosedHandle;
  dos_.Delete(name);
  return e == kDosNoMemory ? OpenStatus::kNoMemory : OpenStatus::kCreateWriteFailed;
}

OpenStatus CardStore::CheckExisting(CardFile& file, uint16_t mode) {
  uint32_t size = 0;
  if (dos_.Size(file.handle, size) != kDosDone) return OpenStatus::kOtherFailure;
  DosBlock buffer = CopyBuffer(dos_, kCardFileHeaderSize + kStoredLayoutHeaderSize);
  if (!buffer.ok()) return OpenStatus::kNoMemory;

  std::vector<uint8_t> header(kCardFileHeaderSize + kStoredLayoutHeaderSize);
  if (size < header.size()) return OpenStatus::kNotCardFile;
  if (uint16_t e = ReadAt(dos_, file.handle, 0, header, buffer)) {
    return e == kDosShortTransfer ? OpenStatus::kNotCardFile : OpenStatus::kOtherFailure;
  }
  if (GetLe32(header, kSignatureAt) != kCardFileSignature) return OpenStatus::kNotCardFile;
  const uint16_t blockSize = GetLe16(header, kStoredBlockSizeAt);
  const uint16_t recordOffset = GetLe16(header, kStoredRecordOffsetAt);
  file.dataStart = uint32_t(kCardFileHeaderSize + recordOffset);
  if (recordOffset < kStoredLayoutHeaderSize || blockSize < recordOffset || file.dataStart > size) {
    return OpenStatus::kNotCardFile;
  }

  // The stored layout: the layout in use in mode 5, held in memory of its own until the close;
  // else only read to be checked against the program's.
  DosBlock layoutBlock = mode == kOpenStoredLayout ? DosBlock(dos_, blockSize) : CopyBuffer(dos_, recordOffset);
  if (!layoutBlock.ok()) return OpenStatus::kNoMemory;
  std::vector<uint8_t> stored(recordOffset);
  if (ReadAt(dos_, file.handle, kStoredLayoutAt, stored, layoutBlock) != kDosDone) return OpenStatus::kNotCardFile;
  auto layout = std::make_unique<CardLayout>();
  LayoutStatus parsed = CardLayout::FromStored(stored, *layout);
  if (mode == kOpenStoredLayout) {
    if (parsed != LayoutStatus::kDone) return OpenStatus::kNotCardFile;
    ClearCard(*layout);
    file.storedLayout = std::move(layout);
    file.storedLayoutBlock = std::move(layoutBlock);
    file.layout = file.storedLayout.get();
  } else if (parsed != LayoutStatus::kDone || !LayoutsCompatible(*layout, *file.programLayout)) {
    return OpenStatus::kLayoutMismatch;
  }

  file.counters = DecodeCounters(header);
  file.flags = GetLe16(header, kFlagsAt);
  // Counters that point past the end of the file describe no index area we could read.
  const CardFileCounters& c = file.counters;
  if (c.indexOffset < file.dataStart || uint64_t(c.indexOffset) + IndexAreaSize(c) > size) {
    return OpenStatus::kNotCardFile;
  }
  return OpenStatus::kDone;
}

OpenStatus CardStore::CheckWorkNumber(CardFile& file, std::string_view name) {
  const uint8_t number = uint8_t(file.flags & kFlagWorkNumber);
  if (number == 0) return OpenStatus::kDone;
  // The system never writes such a file; whatever work file it names is left alone.
  std::string path = std::string(DirectoryOf(name)) + WorkFileName(number);
  uint16_t error = kDosDone;
  bool exists = DosNameExists(dos_, path, error);
  return exists ? OpenStatus::kNotCardFile : OpenStatus::kNoWorkFile;
}

OpenStatus CardStore::SetUpWorkFile(CardFile& file, std::string_view name) {
  const std::string directory(DirectoryOf(name));
  for (uint32_t n = 1; n <= kLastWorkNumber; ++n) {
    std::string path = directory + WorkFileName(n);
    if (path.size() + 1 > kCardPathLimit) return OpenStatus::kNotCardFile;
    uint16_t error = kDosDone;
    if (DosNameExists(dos_, path, error)) continue;
    if (error == kDosNoMemory) return OpenStatus::kNoMemory;
    if (error != kDosDone) return OpenStatus::kNotCardFile;
    // Made only if no other program made it since the look: two programs opening at once would
    // otherwise share one work file, and the first to close would delete the other's index.
    uint16_t e = dos_.CreateNew(path, kDosAttrNormal, file.workHandle);
    if (e == kDosAccessDenied || e == kDosFileExists) continue;
    if (e == kDosNoMemory) return OpenStatus::kNoMemory;
    if (e != kDosDone) {
      file.workHandle = kDosClosedHandle;
      return OpenStatus::kNotCardFile;
    }
    file.workPath = path;
    uint16_t copied = CopyToFreshFile(dos_, file.handle, file.counters.indexOffset, file.workHandle, 0,
                                      IndexAreaSize(file.counters));
    if (copied == kDosNoMemory) return OpenStatus::kNoMemory;
    return copied == kDosDone ? OpenStatus::kDone : OpenStatus::kNotCardFile;
  }
  return OpenStatus::kNotCardFile;
}

OpenStatus CardStore::CheckPassword(CardFile& file) {
  if (!(file.flags & kFlagPasswordProtected)) {
    file.accessLevel = kFullAccess;
    return OpenStatus::kDone;
  }
  DosBlock buffer(dos_, kPasswordBlockSize);
  if (!buffer.ok()) return OpenStatus::kNoMemory;
  std::array<uint8_t, kPasswordBlockSize> block{};
  if (ReadAt(dos_, file.workHandle, uint32_t(IndexSize(file.counters)), block, buffer) != kDosDone) {
    return OpenStatus::kNotCardFile;
  }
  PasswordPrompt* prompt = settings_.prompt;
  if (!prompt) return OpenStatus::kPasswordRefused;
  constexpr int kPrompts = 3;
  for (int attempt = 1; attempt <= kPrompts; ++attempt) {
    std::optional<std::string> entry = prompt->Ask();
    if (!entry) return OpenStatus::kPasswordRefused;
    Password scrambled = ScramblePassword(NormalizePassword(*entry), settings_.scrambleKey);
    if (std::optional<uint8_t> level = LevelForPassword(scrambled, block)) {
      file.accessLevel = *level;
      file.flags = uint16_t((file.flags & ~kFlagAccessLevel) | (*level << kAccessLevelShift));
      return OpenStatus::kDone;
    }
    if (attempt == kPrompts || !prompt->TryAgain()) break;
  }
  return OpenStatus::kPasswordRefused;
}

CloseStatus CardStore::CloseCardFile(CardFile& file) {
  if (!file.IsOpen()) return CloseStatus::kNotOpen;
  // Held adds reach the files first; if they cannot, the work file is not the index area either.
  const uint16_t held = WriteHeld(file);
  // The read-ahead memory goes first, so the copy can have it.
  file.records.Release();
  file.entries.Release();
  CloseStatus status = CloseStatus::kDone;
  // Only a file that was changed gets its index area and header back; one that was only read
  // already holds them on disk.
  uint16_t e = held;
  if (e == kDosDone && file.changed) {
    e = CopyFileBytes(dos_, file.workHandle, 0, file.handle, file.counters.indexOffset, IndexAreaSize(file.counters));
  }
  if (e == kDosDone && file.changed) {
    std::array<uint8_t, kCardFileHeaderSize> header{};
    EncodeCounters(file.counters, header);
    PutLe32(header, kSignatureAt, kCardFileSignature);
    PutLe16(header, kFlagsAt, file.flags);
    DosBlock buffer(dos_, header.size());
    e = buffer.ok() ? WriteAt(dos_, file.handle, 0, std::span(header).first(kCountersSize), buffer) : buffer.error();
    if (e == kDosDone) e = WriteAt(dos_, file.handle, kFlagsAt, std::span(header).subspan(kFlagsAt), buffer);
    if (e == kDosDone) e = dos_.Commit(file.handle);
  }
  dos_.Close(file.workHandle);
  if (e == kDosDone) {
    // The card file is whole on disk: the work file's copy is no longer needed.
    dos_.Delete(file.workPath);
  } else {
    // The work file keeps the only current index.
    status = e == kDosNoMemory ? CloseStatus::kNoMemory : CloseStatus::kWriteFailed;
  }
  dos_.Close(file.handle);
  MarkClosed(file);
  return status;
}

}  // namespace mv
