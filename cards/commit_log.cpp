#include "cards/commit_log.h"

#include <algorithm>
#include <array>

#include "cards/index_area.h"
#include "cards/work_file.h"
#include "line/text/byte_order.h"

namespace mv {
namespace {

constexpr uint32_t kHeadSignature = 0x474C564D;    // "MVLG"
constexpr uint32_t kRecordSignature = 0x4352564D;  // "MVRC"
constexpr uint16_t kLogVersion = 1;
constexpr size_t kNameSlot = 16;
constexpr size_t kNamesAt = 12;
constexpr size_t kHeadCheckAt = kLogHeadSize - 4;
constexpr size_t kMaxFiles = (kHeadCheckAt - kNamesAt) / kNameSlot;
constexpr uint32_t kRecordOverhead = 16;  // signature, sequence, length, check
constexpr size_t kWriteHeader = 10;       // file, kind, offset, length
constexpr uint8_t kKindBytes = 0, kKindCut = 1;
// A log is never made larger than kLogSize; one much larger is no log of ours.
constexpr uint32_t kLargestLog = 64u << 20;

uint32_t Check(std::span<const uint8_t> bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> Head(const std::vector<std::string>& names, uint32_t first) {
  std::vector<uint8_t> head(kLogHeadSize);
  PutLe32(head, 0, kHeadSignature);
  PutLe16(head, 4, kLogVersion);
  PutLe16(head, 6, uint16_t(names.size()));
  PutLe32(head, 8, first);
  for (size_t i = 0; i < names.size(); ++i) std::copy(names[i].begin(), names[i].end(), head.begin() + long(kNamesAt + i * kNameSlot));
  PutLe32(head, kHeadCheckAt, Check(std::span(head).first(kHeadCheckAt)));
  return head;
}

// The names a head lists, and its first sequence number; false when it is no whole head.
bool ReadHead(std::span<const uint8_t> log, std::vector<std::string>& names, uint32_t& first) {
  if (log.size() < kLogHeadSize || GetLe32(log, 0) != kHeadSignature || GetLe16(log, 4) != kLogVersion ||
      GetLe32(log, kHeadCheckAt) != Check(log.first(kHeadCheckAt)))
    return false;
  const uint16_t count = GetLe16(log, 6);
  if (count > kMaxFiles) return false;
  first = GetLe32(log, 8);
  for (size_t i = 0; i < count; ++i) {
    auto slot = log.subspan(kNamesAt + i * kNameSlot, kNameSlot);
    std::string name(slot.begin(), std::find(slot.begin(), slot.end(), uint8_t(0)));
    if (name.empty()) return false;
    names.push_back(name);
  }
  return true;
}

std::string NameIn(std::string_view directory, std::string_view path) {
  if (DirectoryOf(path) != directory) return {};
  std::string_view name = path.substr(directory.size());
  return name.size() < kNameSlot ? std::string(name) : std::string();
}

}  // namespace

std::string CommitLogPath(std::string_view cardPath) {
  cardPath = cardPath.substr(0, std::min(cardPath.find('\0'), cardPath.size()));
  const size_t base = DirectoryOf(cardPath).size();
  const size_t dot = cardPath.find('.', base);
  return std::string(cardPath.substr(0, dot)) + ".~LG";
}

CommitLog::~CommitLog() {
  StopKeeping();
  if (active()) dos_.Close(handle_);
}

std::vector<uint16_t> CommitLog::Handles() const {
  std::vector<uint16_t> handles;
  for (const File& f : files_) handles.push_back(f.handle);
  return handles;
}

void CommitLog::StopKeeping() {
  for (const File& f : files_) dos_.KeepWrites(f.handle, false, kLogSize);
  bool whole = true;
  dos_.TakeKeptWrites(Handles(), whole);
}

void CommitLog::Drop() {
  StopKeeping();
  if (!active()) return;
  dos_.Close(handle_);
  handle_ = kDosClosedHandle;
  dos_.Delete(path_);
}

bool CommitLog::Start(std::string_view cardPath, const std::vector<File>& files) {
  if (active() || files.empty() || files.size() > kMaxFiles) return false;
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
  for (const File& f : files_) dos_.KeepWrites(f.handle, true, kLogSize - kLogHeadSize - kRecordOverhead);
  return true;
}

uint16_t CommitLog::WriteHead() {
  std::vector<uint8_t> head = Head(names_, sequence_);
  DosBlock buffer = CopyBuffer(dos_, head.size());
  return buffer.ok() ? WriteAt(dos_, handle_, 0, head, buffer) : buffer.error();
}

uint16_t CommitLog::Commit() {
  if (!active()) return kDosInvalidHandle;
  bool whole = true;
  std::vector<DosIo::KeptWrite> writes = dos_.TakeKeptWrites(Handles(), whole);
  if (whole && writes.empty()) return kDosDone;
  std::vector<uint8_t> record(12);
  for (const DosIo::KeptWrite& w : writes) {
    const auto file = std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.handle == w.handle; });
    std::array<uint8_t, kWriteHeader> head{};
    head[0] = uint8_t(file - files_.begin());
    head[1] = w.cut ? kKindCut : kKindBytes;
    PutLe32(head, 2, w.offset);
    PutLe32(head, 6, uint32_t(w.bytes.size()));
    record.insert(record.end(), head.begin(), head.end());
    record.insert(record.end(), w.bytes.begin(), w.bytes.end());
  }
  // What the log cannot hold goes to disk in the files themselves.
  if (!whole || record.size() + 4 > kLogSize - at_) return Checkpoint();
  PutLe32(record, 0, kRecordSignature);
  PutLe32(record, 4, sequence_);
  PutLe32(record, 8, uint32_t(record.size() - 12));
  record.resize(record.size() + 4);
  PutLe32(record, record.size() - 4, Check(std::span(record).subspan(4, record.size() - 8)));
  DosBlock buffer = CopyBuffer(dos_, record.size());
  uint16_t e = buffer.ok() ? WriteAt(dos_, handle_, at_, record, buffer) : buffer.error();
  if (e == kDosDone) e = dos_.CommitData(handle_);
  if (e != kDosDone) return Checkpoint();
  at_ += uint32_t(record.size());
  ++sequence_;
  return kDosDone;
}

uint16_t CommitLog::Checkpoint() {
  if (!active()) return kDosDone;
  bool whole = true;
  const std::vector<uint16_t> handles = Handles();
  dos_.TakeKeptWrites(handles, whole);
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

// A log as read: the files its head names, and the body of each record that follows in order.
struct LogImage {
  bool headed = false;  // false: the log was being made, and nothing was committed through it
  std::vector<std::string> names;
  uint32_t next = 0;  // the sequence number after the last record
  std::vector<std::span<const uint8_t>> bodies;
};

LogImage ParseLog(std::span<const uint8_t> all) {
  LogImage log;
  log.headed = ReadHead(all, log.names, log.next);
  for (size_t at = kLogHeadSize; log.headed && at + kRecordOverhead <= all.size(); ++log.next) {
    const uint32_t length = GetLe32(all, at + 8);
    // The first record that is not whole, or not the next one, is where the log ends.
    if (GetLe32(all, at) != kRecordSignature || GetLe32(all, at + 4) != log.next ||
        length > all.size() - at - kRecordOverhead ||
        GetLe32(all, at + 12 + length) != Check(all.subspan(at + 4, 8 + size_t(length))))
      break;
    log.bodies.push_back(all.subspan(at + 12, length));
    at += kRecordOverhead + length;
  }
  return log;
}

uint16_t ReadLog(DosIo& dos, uint16_t handle, std::vector<uint8_t>& bytes) {
  uint32_t size = 0;
  if (uint16_t e = dos.Size(handle, size); e != kDosDone) return e;
  if (size > kLargestLog) return kDosAccessDenied;  // no log of ours
  bytes.assign(size, 0);
  DosBlock buffer = CopyBuffer(dos, std::max<size_t>(size, kLogHeadSize));
  return buffer.ok() ? ReadAt(dos, handle, 0, bytes, buffer) : buffer.error();
}

// Writes every record's bytes into the files, in order, and syncs them; false when one could not
// be opened or written, or a record makes no sense.
bool Apply(DosIo& dos, std::string_view directory, const LogImage& log) {
  std::vector<uint16_t> handles(log.names.size(), kDosClosedHandle);
  DosBlock buffer = CopyBuffer(dos, kDosMaxTransfer);
  bool failed = !buffer.ok();
  for (std::span<const uint8_t> body : log.bodies) {
    for (size_t w = 0; !failed && w + kWriteHeader <= body.size();) {
      const uint8_t file = body[w], kind = body[w + 1];
      const uint32_t offset = GetLe32(body, w + 2), count = GetLe32(body, w + 6);
      w += kWriteHeader;
      if (file >= log.names.size() || (kind == kKindBytes && count > body.size() - w)) {
        failed = true;
        break;
      }
      uint16_t& h = handles[file];
      if (h == kDosClosedHandle && dos.Open(std::string(directory) + log.names[file], kDosReadWrite, h) != kDosDone) {
        h = kDosClosedHandle;
        failed = true;
        break;
      }
      uint32_t position = 0;
      uint16_t done = 0;
      if (kind == kKindCut) {
        failed = dos.Seek(h, kDosFromStart, int32_t(offset), position) != kDosDone ||
                 dos.Write(h, buffer.at(), 0, done) != kDosDone;
      } else {
        failed = WriteAt(dos, h, offset, body.subspan(w, count), buffer) != kDosDone;
        w += count;
      }
    }
  }
  for (uint16_t h : handles) {
    if (h == kDosClosedHandle) continue;
    failed = dos.Commit(h) != kDosDone || failed;
    dos.Close(h);
  }
  return !failed;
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
  if (ReadLog(dos, handle, bytes) == kDosDone) state.records = uint32_t(ParseLog(bytes).bodies.size());
  state.inUse = writable && dos.LockNow(handle, 0, 1) != kDosDone;
  if (writable && !state.inUse) dos.Unlock(handle, 0, 1);
  dos.Close(handle);
  return state;
}

ReplayStatus ReplayCommitLog(DosIo& dos, std::string_view cardPath, uint32_t& records, bool wait) {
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
  if (ParseLog(bytes).bodies.empty()) {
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
  const LogImage log = ParseLog(bytes);
  if (!Apply(dos, DirectoryOf(cardPath), log)) return close(ReplayStatus::kFailed);
  records = uint32_t(log.bodies.size());
  // The files hold every record now: a head that says so first, in case the delete is lost.
  if (log.headed) {
    std::vector<uint8_t> head = Head(log.names, log.next);
    DosBlock buffer = CopyBuffer(dos, head.size());
    if (buffer.ok() && WriteAt(dos, handle, 0, head, buffer) == kDosDone) dos.CommitData(handle);
  }
  dos.Close(handle);
  dos.Delete(path);
  return records > 0 ? ReplayStatus::kApplied : ReplayStatus::kNoLog;
}

}  // namespace mv
