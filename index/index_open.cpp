// Opening a card file with its indexes, and closing it again.
#include <algorithm>
#include <array>
#include <vector>

#include "cards/writer_lock.h"
#include "index/index_engine.h"

namespace mv {
namespace {

constexpr std::string_view kDefinitionExtension = ".XDF";

std::string_view UpToNul(std::string_view text) { return text.substr(0, std::min(text.find('\0'), text.size())); }

}  // namespace

std::string_view IndexStem(std::string_view indexName) {
  indexName = UpToNul(indexName);
  // A dot in a directory name is not the name's extension.
  size_t base = indexName.find_last_of("\\/:");
  base = base == std::string_view::npos ? 0 : base + 1;
  size_t dot = indexName.find('.', base);
  return indexName.substr(0, dot);
}

IndexSet* IndexEngine::Find(const CardFile& file) {
  for (auto& set : sets_)
    if (set && set->cardFile == &file) return set.get();
  return nullptr;
}

const IndexSet* IndexEngine::SetOf(const CardFile& file) const {
  for (const auto& set : sets_)
    if (set && set->cardFile == &file) return set.get();
  return nullptr;
}

size_t IndexEngine::OpenSets() const {
  return size_t(std::count_if(sets_.begin(), sets_.end(), [](const auto& s) { return s != nullptr; }));
}

IndexKey& IndexEngine::SelectKey(IndexSet& set, uint16_t flags, std::string_view keyName) {
  size_t chosen = set.keys.size() - 1;  // a name the definition lacks means its last key
  if (flags & kMoveFirstKey) {
    chosen = 0;
  } else {
    keyName = UpToNul(keyName);
    for (size_t i = 0; i < set.keys.size(); ++i)
      if (set.keys[i].definition.name == keyName) {
        chosen = i;
        break;
      }
  }
  selectedSet_ = &set;
  selectedKey_ = chosen;
  return set.keys[chosen];
}

void IndexEngine::Release(IndexSet* set) {
  if (selectedSet_ == set) selectedSet_ = nullptr;
  for (auto& slot : sets_)
    if (slot.get() == set) slot.reset();
}

IndexStatus IndexEngine::ReadDefinition(std::string_view definitionName, IndexSet& set) {
  DosIo& dos = store_.dos();
  uint16_t handle = kDosClosedHandle;
  if (dos.Open(definitionName, kDosReadOnly, handle) != kDosDone) return IndexStatus::kNoDefinition;
  IndexStatus status = IndexStatus::kNoDefinition;
  std::array<uint8_t, 1> count{};
  DosBlock small(dos, IndexNode::kMaxSize);
  if (small.ok() && ReadAt(dos, handle, 0, count, small) == kDosDone && count[0] != 0) {
    small.Release();
    // The set's memory holds the definitions first, then serves as the node buffer.
    size_t bytes = std::max(IndexDefinition::SizeFor(count[0]), IndexNode::kMaxSize);
    set.memory = DosBlock(dos, bytes);
    std::vector<uint8_t> stored(IndexDefinition::SizeFor(count[0]));
    IndexDefinition definition;
    if (set.memory.ok() && ReadAt(dos, handle, 0, stored, set.memory) == kDosDone &&
        IndexDefinition::Decode(stored, definition) == DefinitionStatus::kDone) {
      for (KeyDefinition& k : definition.keys) set.keys.push_back(IndexKey{std::move(k), nullptr});
      status = IndexStatus::kDone;
    }
  }
  dos.Close(handle);
  return status;
}

IndexStatus IndexEngine::OpenIndexFiles(IndexSet& set, std::string_view stem, bool create, bool replace,
                                        bool remakeEmpty) {
  DosIo& dos = store_.dos();
  // One budget for the set's node caches: a file that needs more blocks takes what another does
  // not use.
  auto cache = std::make_shared<BlockBudget>(indexCacheBytes_ * std::max<size_t>(1, set.keys.size()));
  for (IndexKey& key : set.keys) {
    std::string path = std::string(stem) + "." + key.definition.extension;
    if (path.size() > kMaxIndexNameLength) return IndexStatus::kIndexFileFailed;
    uint16_t handle = kDosClosedHandle;
    uint16_t e = !create ? dos.Open(path, kDosReadWrite, handle)
                 : replace ? dos.Create(path, kDosAttrNormal, handle)
                           : dos.CreateNew(path, kDosAttrNormal, handle);
    bool makeNew = create;
    if (!create && remakeEmpty) {
      // A catalog without cards whose index file is missing or empty: a program stopped while it
      // was making the catalog. An index over no cards holds nothing, so it is made anew.
      uint32_t size = 1;
      if (e == kDosDone && dos.Size(handle, size) == kDosDone && size == 0) dos.Close(handle);
      if (e == kDosFileNotFound || (e == kDosDone && size == 0)) {
        e = dos.Create(path, kDosAttrNormal, handle);
        makeNew = true;
      }
    }
    if (e != kDosDone) return IndexStatus::kIndexFileFailed;
    key.file = std::make_unique<IndexFile>(dos, set.memory, handle, key.definition.keyLength);
    key.file->ShareCache(cache);
    if (makeNew) {
      key.file->header() = IndexFile::NewHeader(key.definition.name, key.definition.keyLength);
      if (!key.file->WriteHeader() || !key.file->Commit()) return IndexStatus::kIndexFileFailed;
    }
    // A header that disagrees with the definition, or with itself, makes the file unusable.
    if (key.file->ReadHeader() != TreeStatus::kDone) return IndexStatus::kIndexFileFailed;
  }
  return IndexStatus::kDone;
}

void IndexEngine::OPEN_INDEXED_CARDFILE(uint16_t mode, CardFile& file, std::string_view cardName,
                                        std::string_view indexName, CardLayout& layout, IndexStatus& status) {
  std::string_view stem = IndexStem(indexName);
  std::string definitionName = std::string(stem) + std::string(kDefinitionExtension);
  if (definitionName.size() > kMaxIndexNameLength || Find(file) != nullptr) {
    status = IndexStatus::kNoDefinition;
    return;
  }
  auto slot = std::find(sets_.begin(), sets_.end(), nullptr);
  if (slot == sets_.end()) {
    status = IndexStatus::kNoDefinition;
    return;
  }
  auto set = std::make_unique<IndexSet>();
  if ((status = ReadDefinition(definitionName, *set)) != IndexStatus::kDone) return;

  DosIo& dos = store_.dos();
  const std::string card(UpToNul(cardName));
  const bool openOnly = mode == kOpenExisting || mode == kOpenStoredLayout;
  openProblem_.clear();
  // A program that would change the catalog holds it for writing until its close (the card
  // file's handle holds the lock): a second one is refused, and told who has it.
  WriterLock writer(dos);
  bool existed = false;
  if (!openOnly) {
    std::string holder;
    bool created = false;
    const uint16_t e = writer.Take(card, programName_, true, holder, &created);
    if (e == kDosLockViolation) {
      openProblem_ = holder + " has it open for changes";
      status = IndexStatus(uint8_t(OpenStatus::kNotFound));
      return;
    }
    existed = e == kDosDone && !created;
    // The empty file made for the lock is the one a new catalog is written into.
    if (created && mode == kCreateNew) mode = kCreateReplacing;
  } else {
    uint16_t probe = kDosClosedHandle;
    existed = dos.Open(card, kDosReadOnly, probe) == kDosDone;
    if (existed) dos.Close(probe);
  }

  // A log left by a program that stopped holds changes it had committed: they go into the files
  // before anything reads them. Only a program that holds the writer lock applies a log, or takes
  // an empty one away: the only program that makes one has it, so a log a builder has just made
  // is never taken from under it. A reader takes the lock only when no builder has it, and
  // only for the replay. One that cannot be applied keeps a program that would change the files
  // out; a reader goes on.
  uint32_t replayed = 0;
  std::string problem;
  ReplayStatus replay = ReplayStatus::kNoLog;
  if (existed && !openOnly) {
    replay = ReplayCommitLog(dos, card, replayed, false, &problem);
  } else if (existed) {
    WriterLock replayer(dos);
    std::string holder;
    if (replayer.Take(card, programName_, false, holder) == kDosDone)
      replay = ReplayCommitLog(dos, card, replayed, false, &problem);
  }
  if (replay == ReplayStatus::kCorrupt) openProblem_ = DescribeCorruptLog(card, problem);
  if ((replay == ReplayStatus::kFailed || replay == ReplayStatus::kCorrupt) && !openOnly) {
    status = IndexStatus::kIndexFileFailed;
    return;
  }
  OpenStatus opened = store_.OpenCardFile(file, cardName, layout, mode, writer.HandOver());
  if (opened != OpenStatus::kDone) {
    status = IndexStatus(uint8_t(opened));
    return;
  }
  // A card file made anew (or replaced) gets new index files; old ones would name cards it lacks.
  const bool replace = mode == kCreateReplacing;
  status = OpenIndexFiles(*set, stem, !existed || replace, replace, !openOnly && file.counters.cards == 0);
  if (status != IndexStatus::kDone) {
    for (IndexKey& key : set->keys)
      if (key.file) dos.Close(key.file->handle());
    store_.CloseCardFile(file);
    return;
  }
  // A fast build keeps the index files' changes in memory until the close.
  for (IndexKey& key : set->keys) key.file->HoldWrites(commitAtClose_);
  store_.HoldAdds(file, commitAtClose_);
  // A fast build commits at the close only, and keeps no log.
  set->logWanted = !commitAtClose_;
  set->cardName = UpToNul(cardName);
  set->stem = stem;
  set->cardFile = &file;
  *slot = std::move(set);
}

bool IndexEngine::EnsureLog(IndexSet& set, CardFile& file) {
  if (!set.logWanted || (set.log && set.log->active())) return true;
  // With the lock for changes held, no other program's log holds anything: one with records
  // was left by a program that stopped (or is stopping: its lock is waited for), and is applied
  // before anything is written.
  if (!store_.BeginChange(file)) return false;
  file.log = nullptr;
  set.log.reset();
  uint32_t replayed = 0;
  const ReplayStatus replay = ReplayCommitLog(store_.dos(), set.cardName, replayed, true);
  if (replay != ReplayStatus::kApplied && replay != ReplayStatus::kNoLog) return false;
  std::vector<CommitLog::File> files{{file.handle, set.cardName}, {file.workHandle, file.workPath}};
  for (const IndexKey& key : set.keys) files.push_back({key.file->handle(), set.stem + "." + key.definition.extension});
  set.log = std::make_unique<CommitLog>(store_.dos());
  // Without a log (another program's is there, the files are not in one directory, no handle
  // free) the changes sync their files; the next change tries again.
  if (set.log->Start(set.cardName, files)) file.log = set.log.get();
  else set.log.reset();
  return true;
}

void IndexEngine::RMS_CLOSE_CARDFILE(CardFile& file, IndexStatus& status) {
  bool committed = true;
  if (IndexSet* set = Find(file)) {
    std::vector<uint16_t> handles;
    for (IndexKey& key : set->keys) {
      if (!key.file) continue;
      committed = key.file->Flush() && committed;
      handles.push_back(key.file->handle());
    }
    // Synced and gone; the card store's close then writes the card file whole and syncs it.
    if (set->log && set->log->Finish() != kDosDone) committed = false;
    file.log = nullptr;
    if (commitAtClose_) committed = store_.dos().CommitTogether(handles) == kDosDone && committed;
    for (uint16_t handle : handles) store_.dos().Close(handle);
    Release(set);
  }
  status = IndexStatus(uint8_t(store_.CloseCardFile(file)));
  // A fast build whose indexes did not all reach the disk is not a whole catalog.
  if (commitAtClose_ && !committed && status == IndexStatus::kDone) status = IndexStatus::kIndexFileFailed;
}

}  // namespace mv
