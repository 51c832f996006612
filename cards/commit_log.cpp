#include "cards/commit_log.h"

#include <algorithm>
#include <array>

#include "cards/index_area.h"
#include "cards/log_reader.h"
#include "cards/log_writer.h"
#include "cards/work_file.h"
#include "line/text/byte_order.h"

namespace mv {
namespace {

std::string NameIn(std::string_view directory, std::string_view path) {
  if (DirectoryOf(path) != directory) return {};
  std::string_view name = path.substr(directory.size());
  return name.size() < kLogNameSlot ? std::string(name) : std::string();
}

}  // namespace

std::string CommitLogPath(std::string_view cardPath) {
  cardPath = cardPath.substr(0, std::min(cardPath.find('\0'), cardPath.size()));
  const size_t base = DirectoryOf(cardPath).size();
  const size_t dot = cardPath.find('.', base);
  return std::string(cardPath.substr(0, dot)) + ".~LG";
}

CommitLog::~CommitLog() {
  StopCovering();
  if (active()) dos_.Close(handle_);
}

std::vector<uint16_t> CommitLog::Handles() const {
  std::vector<uint16_t> handles;
  for (const File& f : files_) handles.push_back(f.handle);
  return handles;
}

void CommitLog::StopCovering() {
  for (const File& f : files_) pending_.Uncover(f.handle);
  bool nothingLost = true;
  pending_.TakeRecorded(nothingLost);
}

void CommitLog::Drop() {
  StopCovering();
  if (!active()) return;
  dos_.Close(handle_);
  handle_ = kDosClosedHandle;
  dos_.Delete(path_);
}

bool CommitLog::Start(std::string_view cardPath, const std::vector<File>& files) {
  if (active() || files.empty() || files.size() > kLogMaxFiles) return false;
  const std::string_view directory = DirectoryOf(cardPath);
  std::vector<std::string> names;
  for (const File& f : files) {
    names.push_back(NameIn(directory, f.path));
    if (names.back().empty()) return false;
  }
  path_ = CommitLogPath(cardPath);
  if (dos_.CreateNew(path_, kDosAttrNormal, handle_) != kDosDone) {
    handle_ = kDosClosedHandle;
    return false;
  }
  // The lock tells others the log is in use; the space is written once, so that no record
  // written later makes the file grow.
  std::vector<uint8_t> zeros(kLogSize - kLogHeadSize);
  DosBlock buffer = CopyBuffer(dos_, zeros.size());
  files_ = files;
  names_ = names;
  sequence_ = 1;
  at_ = kLogHeadSize;
  // What the files got before the log keeps their writes goes to disk in them, and the log's
  // directory entry with its space.
  std::vector<uint16_t> handles = Handles();
  handles.push_back(handle_);
  if (dos_.Lock(handle_, 0, 1) != kDosDone || !buffer.ok() ||
      WriteAt(dos_, handle_, kLogHeadSize, zeros, buffer) != kDosDone || WriteHead() != kDosDone ||
      dos_.CommitTogether(handles) != kDosDone) {
    Drop();
    return false;
  }
  for (const File& f : files_) pending_.Cover(f.handle, kLogSize - kLogHeadSize - kLogRecordOverhead);
  return true;
}

uint16_t CommitLog::WriteHead() {
  std::vector<uint8_t> head = EncodeLogHead(names_, sequence_);
  DosBlock buffer = CopyBuffer(dos_, head.size());
  return buffer.ok() ? WriteAt(dos_, handle_, 0, head, buffer) : buffer.error();
}

uint16_t CommitLog::MakeRoom(size_t bytes) {
  const size_t wanted = bytes + kLogRecordOverhead;
  if (!active() || wanted <= kLogSize - at_ || wanted > kLogSize - kLogHeadSize) return kDosDone;
  return Checkpoint();
}

uint16_t CommitLog::Commit() {
  if (!active()) return kDosInvalidHandle;
  bool nothingLost = true;
  std::vector<PendingWrites::Write> writes = pending_.TakeRecorded(nothingLost);
  if (nothingLost && writes.empty()) return kDosDone;
  LogRecord record;
  for (const PendingWrites::Write& w : writes) {
    const auto file = std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.handle == w.handle; });
    const uint8_t number = uint8_t(file - files_.begin());
    if (w.cut) record.AddCut(number, w.offset);
    else record.AddBytes(number, w.offset, w.bytes);
  }
  // What the log cannot hold goes to disk in the files themselves.
  if (!nothingLost || record.size() > kLogSize - at_) return Checkpoint();
  std::span<const uint8_t> sealed = record.Seal(sequence_);
  DosBlock buffer = CopyBuffer(dos_, sealed.size());
  uint16_t e = buffer.ok() ? WriteAt(dos_, handle_, at_, sealed, buffer) : buffer.error();
  if (e == kDosDone) e = dos_.CommitData(handle_);
  if (e != kDosDone) return Checkpoint();
  at_ += uint32_t(sealed.size());
  ++sequence_;
  return kDosDone;
}

uint16_t CommitLog::Checkpoint() {
  if (!active()) return kDosDone;
  bool nothingLost = true;
  const std::vector<uint16_t> handles = Handles();
  pending_.TakeRecorded(nothingLost);
  if (uint16_t e = dos_.CommitTogether(handles); e != kDosDone) return e;
  // Every record is in the files now: the head says none follows. A log whose head cannot be
  // written goes, so that its old records are never applied over later writes.
  at_ = kLogHeadSize;
  if (WriteHead() != kDosDone || dos_.CommitData(handle_) != kDosDone) Drop();
  return kDosDone;
}

uint16_t CommitLog::Finish() {
  if (!active()) return kDosDone;
  const uint16_t e = Checkpoint();
  if (e != kDosDone) return e;  // the log still holds what the files may lack
  Drop();
  return kDosDone;
}

namespace {

uint16_t ReadLog(DosIo& dos, uint16_t handle, std::vector<uint8_t>& bytes) {
  uint32_t size = 0;
  if (uint16_t e = dos.Size(handle, size); e != kDosDone) return e;
  if (size > kLargestLog) return kDosAccessDenied;  // no log of ours
  bytes.assign(size, 0);
  DosBlock buffer = CopyBuffer(dos, std::max<size_t>(size, kLogHeadSize));
  return buffer.ok() ? ReadAt(dos, handle, 0, bytes, buffer) : buffer.error();
}

// The files a log names, open for its replay.
class LogFiles {
 public:
  explicit LogFiles(DosIo& dos) : dos_(dos) {}
  ~LogFiles() {
    for (uint16_t h : handles_) dos_.Close(h);
  }
  LogFiles(const LogFiles&) = delete;
  LogFiles& operator=(const LogFiles&) = delete;

  // Opens every file; `reach` gets the most bytes each can have once the log's `logSize` bytes
  // are in it. False when one cannot be opened.
  bool Open(std::string_view directory, const std::vector<std::string>& names, uint64_t logSize,
            std::vector<uint64_t>& reach) {
    for (const std::string& name : names) {
      uint16_t h = kDosClosedHandle;
      if (dos_.Open(std::string(directory) + name, kDosReadWrite, h) != kDosDone) return false;
      handles_.push_back(h);
      uint32_t size = 0;
      if (dos_.Size(h, size) != kDosDone) return false;
      reach.push_back(uint64_t(size) + logSize);
    }
    return true;
  }
  uint16_t handle(uint8_t file) const { return handles_[file]; }
  // Every file synced; false when one could not be.
  bool Commit() {
    bool done = true;
    for (uint16_t h : handles_) done = dos_.Commit(h) == kDosDone && done;
    return done;
  }

 private:
  DosIo& dos_;
  std::vector<uint16_t> handles_;
};

// Writes every record's writes into the files, in order; false when one could not be written.
bool Apply(DosIo& dos, const LogImage& log, const LogFiles& files) {
  DosBlock buffer = CopyBuffer(dos, kDosMaxTransfer);
  if (!buffer.ok()) return false;
  for (const std::vector<LogWrite>& record : log.records)
    for (const LogWrite& w : record) {
      const uint16_t h = files.handle(w.file);
      uint32_t position = 0;
      uint16_t done = 0;
      const bool failed = w.kind == kLogWriteCut ? dos.Seek(h, kDosFromStart, int32_t(w.offset), position) != kDosDone ||
                                                       dos.Write(h, buffer.at(), 0, done) != kDosDone
                                                 : WriteAt(dos, h, w.offset, w.bytes, buffer) != kDosDone;
      if (failed) return false;
    }
  return true;
}

}  // namespace

CommitLogState InspectCommitLog(DosIo& dos, std::string_view cardPath) {
  CommitLogState state;
  uint16_t handle = kDosClosedHandle;
  // Opened for writing only to test the writer's lock (a lock for writing needs it); where that is
  // refused, the log is read and counted as left behind.
  const std::string path = CommitLogPath(cardPath);
  const bool writable = dos.Open(path, kDosReadWrite, handle) == kDosDone;
  if (!writable && dos.Open(path, kDosReadOnly, handle) != kDosDone) return state;
  state.present = true;
  std::vector<uint8_t> bytes;
  if (ReadLog(dos, handle, bytes) == kDosDone) {
    const LogImage log = ReadLogImage(bytes);
    state.records = uint32_t(log.records.size());
    state.corruption = log.corruption;
    std::vector<uint64_t> reach;
    for (const std::string& name : log.names) {
      uint16_t h = kDosClosedHandle;
      uint32_t size = 0;
      if (dos.Open(std::string(DirectoryOf(cardPath)) + name, kDosReadOnly, h) != kDosDone) break;
      if (dos.Size(h, size) == kDosDone) reach.push_back(uint64_t(size) + bytes.size());
      dos.Close(h);
    }
    if (state.corruption.empty() && reach.size() == log.names.size()) state.corruption = WriteBeyondReach(log, reach);
  }
  state.inUse = writable && dos.LockNow(handle, 0, 1) != kDosDone;
  if (writable && !state.inUse) dos.Unlock(handle, 0, 1);
  dos.Close(handle);
  return state;
}

ReplayStatus ReplayCommitLog(DosIo& dos, std::string_view cardPath, uint32_t& records, bool wait,
                             std::string* problem) {
  records = 0;
  const std::string path = CommitLogPath(cardPath);
  uint16_t handle = kDosClosedHandle;
  uint16_t e = dos.Open(path, kDosReadWrite, handle);
  if (e == kDosFileNotFound || e == kDosPathNotFound) return ReplayStatus::kNoLog;
  if (e != kDosDone) return ReplayStatus::kFailed;
  auto close = [&](ReplayStatus status) {
    dos.Close(handle);
    return status;
  };
  std::vector<uint8_t> bytes;
  if (ReadLog(dos, handle, bytes) != kDosDone) return close(ReplayStatus::kFailed);
  // A log without records asks for nothing; one nobody holds any more is taken away.
  const LogImage first = ReadLogImage(bytes);
  if (first.records.empty() && !first.corrupt()) {
    if (dos.LockNow(handle, 0, 1) == kDosDone) {
      dos.Close(handle);
      dos.Delete(path);
      return ReplayStatus::kNoLog;
    }
    return close(ReplayStatus::kNoLog);
  }
  if ((wait ? dos.Lock(handle, 0, 1) : dos.LockNow(handle, 0, 1)) != kDosDone) return close(ReplayStatus::kInUse);
  // Read again now that it is ours: its writer may have gone on until it stopped.
  if (ReadLog(dos, handle, bytes) != kDosDone) return close(ReplayStatus::kFailed);
  const LogImage log = ReadLogImage(bytes);
  // Every write is checked against its file before the first is made: a log that holds one no
  // writer makes is refused whole, and the files stay as they are.
  LogFiles files(dos);
  std::vector<uint64_t> reach;
  std::string corruption = log.corruption;
  if (!log.corrupt() && !files.Open(DirectoryOf(cardPath), log.names, bytes.size(), reach))
    return close(ReplayStatus::kFailed);
  if (corruption.empty()) corruption = WriteBeyondReach(log, reach);
  if (!corruption.empty()) {
    if (problem) *problem = corruption;
    return close(ReplayStatus::kCorrupt);
  }
  if (!Apply(dos, log, files) || !files.Commit()) return close(ReplayStatus::kFailed);
  records = uint32_t(log.records.size());
  // The files hold every record now: a head that says so first, in case the delete is lost.
  if (log.headed) {
    std::vector<uint8_t> head = EncodeLogHead(log.names, log.next);
    DosBlock buffer = CopyBuffer(dos, head.size());
    if (buffer.ok() && WriteAt(dos, handle, 0, head, buffer) == kDosDone) dos.CommitData(handle);
  }
  dos.Close(handle);
  dos.Delete(path);
  return records > 0 ? ReplayStatus::kApplied : ReplayStatus::kNoLog;
}

std::string DescribeCorruptLog(std::string_view cardPath, std::string_view problem) {
  const std::string path = CommitLogPath(cardPath);
  return "the commit log " + path.substr(DirectoryOf(path).size()) + " is damaged (" + std::string(problem) +
         "): nothing of it was applied, and it is kept";
}

}  // namespace mv
