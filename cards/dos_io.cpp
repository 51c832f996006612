#include "cards/dos_io.h"

#include <algorithm>
#include <array>
#include <vector>

namespace mv {
namespace {

vpc::Regs Function(uint8_t ah, uint8_t al = 0) {
  vpc::Regs r;
  r.ax = uint16_t(ah << 8 | al);
  return r;
}

// Rounds up, so a part of a paragraph gets a whole one: 43 bytes need 3 paragraphs of 16.
uint16_t Paragraphs(size_t bytes) { return uint16_t((bytes + kDosParagraph - 1) / kDosParagraph); }

}  // namespace

uint16_t DosIo::Call(vpc::Regs& r) {
  // A machine without DOS leaves the registers alone: the call then fails rather than seeming done.
  // (AX then still holds the function number, which is no error code.)
  r.setCarry(true);
  machine_.int86(kDosVector, r);
  if (!r.carry()) return kDosDone;
  // A failure must not come back as 0, which callers read as success, so AX values that are no
  // error code become kDosInvalidFunction.
  return r.ax == 0 || r.ax > 0xFF ? uint16_t(kDosInvalidFunction) : r.ax;
}

template <typename F>
uint16_t DosIo::WithPath(std::string_view path, F call) {
  // The path ends at its first NUL, and the length check counts the terminator added below. The
  // block holding the name lives until `call` has returned, so `call` must not keep the pointer.
  path = path.substr(0, std::min(path.find('\0'), path.size()));
  if (path.size() + 1 > kDosMaxPath) return kDosPathNotFound;
  DosBlock block(*this, path.size() + 1);
  if (!block.ok()) return block.error();
  std::vector<uint8_t> text(path.begin(), path.end());
  text.push_back(0);
  ToMachine(block.at(), text);
  return call(block.at());
}

uint16_t DosIo::OpenHandle(std::string_view path, vpc::Regs r, uint16_t& handle) {
  if (uint16_t e = Tell(Hook::Moment::kOpen, kDosClosedHandle)) return e;
  return WithPath(path, [&](vpc::FarPtr name) {
    r.ds = name.seg;
    r.dx = name.off;
    uint16_t e = Call(r);
    if (e == kDosDone) handle = r.ax;
    return e;
  });
}

uint16_t DosIo::Create(std::string_view path, uint8_t attributes, uint16_t& handle) {
  vpc::Regs r = Function(kDosCreate);
  r.cx = attributes;
  return OpenHandle(path, r, handle);
}

uint16_t DosIo::CreateNew(std::string_view path, uint8_t attributes, uint16_t& handle) {
  vpc::Regs r = Function(kDosCreateNew);
  r.cx = attributes;
  return OpenHandle(path, r, handle);
}

uint16_t DosIo::Open(std::string_view path, uint8_t access, uint16_t& handle) {
  return OpenHandle(path, Function(kDosOpen, access), handle);
}

uint16_t DosIo::Close(uint16_t handle) {
  const uint16_t released = Tell(Hook::Moment::kClose, handle);
  vpc::Regs r = Function(kDosClose);
  r.bx = handle;
  const uint16_t e = Call(r);
  return released != kDosDone ? released : e;
}

uint16_t DosIo::Transfer(vpc::Regs r, uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  r.bx = handle;
  r.cx = count;
  r.ds = buffer.seg;
  r.dx = buffer.off;
  uint16_t e = Call(r);
  // Capped at the count asked for, because callers use `done` to size copies into their own
  // buffers.
  done = e == kDosDone ? std::min(r.ax, count) : 0;
  return e;
}

uint16_t DosIo::ReadDirect(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  return Transfer(Function(kDosRead), handle, buffer, count, done);
}

uint16_t DosIo::WriteDirect(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  return Transfer(Function(kDosWrite), handle, buffer, count, done);
}

DosIo::Hook* DosIo::HookOf(uint16_t handle) const {
  for (Hook* hook : hooks_)
    if (hook->Covers(handle)) return hook;
  return nullptr;
}

uint16_t DosIo::Tell(Hook::Moment moment, uint16_t handle) {
  uint16_t first = kDosDone;
  for (Hook* hook : hooks_)
    if (uint16_t e = hook->Before(moment, handle); e != kDosDone && first == kDosDone) first = e;
  return first;
}

uint16_t DosIo::Read(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  if (Hook* hook = hooks_.empty() ? nullptr : HookOf(handle)) return hook->Read(handle, buffer, count, done);
  return ReadDirect(handle, buffer, count, done);
}

uint16_t DosIo::ReadFrom(uint16_t handle, uint32_t offset, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  uint32_t position = 0;
  if (uint16_t e = SeekDirect(handle, kDosFromStart, int32_t(offset), position)) return e;
  if (Hook* hook = hooks_.empty() ? nullptr : HookOf(handle)) return hook->ReadAt(handle, position, buffer, count, done);
  return ReadDirect(handle, buffer, count, done);
}

uint16_t DosIo::Write(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  if (Hook* hook = hooks_.empty() ? nullptr : HookOf(handle)) return hook->WriteThrough(handle, buffer, count, done);
  return WriteDirect(handle, buffer, count, done);
}

uint16_t DosIo::Seek(uint16_t handle, uint8_t from, int32_t offset, uint32_t& position) {
  if (Hook* hook = from == kDosFromEnd && !hooks_.empty() ? HookOf(handle) : nullptr)
    return hook->SeekFromEnd(handle, offset, position);
  return SeekDirect(handle, from, offset, position);
}

uint16_t DosIo::SeekDirect(uint16_t handle, uint8_t from, int32_t offset, uint32_t& position) {
  vpc::Regs r = Function(kDosSeek, from);
  r.bx = handle;
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(offset);
  uint16_t e = Call(r);
  if (e == kDosDone) position = uint32_t(r.dx) << 16 | r.ax;
  return e;
}

uint16_t DosIo::Delete(std::string_view path) {
  if (uint16_t e = Tell(Hook::Moment::kOpen, kDosClosedHandle)) return e;
  return WithPath(path, [&](vpc::FarPtr name) {
    vpc::Regs r = Function(kDosDelete);
    r.ds = name.seg;
    r.dx = name.off;
    return Call(r);
  });
}

uint16_t DosIo::Commit(uint16_t handle) {
  if (uint16_t e = Tell(Hook::Moment::kCommit, handle)) return e;
  vpc::Regs r = Function(kDosCommit);
  r.bx = handle;
  return Call(r);
}

uint16_t DosIo::CommitData(uint16_t handle) {
  if (uint16_t e = Tell(Hook::Moment::kCommit, handle)) return e;
  vpc::Regs r = Function(kDosCommit, 1);
  r.bx = handle;
  return Call(r);
}

uint16_t DosIo::LockRegion(uint8_t how, uint16_t handle, uint32_t offset, uint32_t length) {
  // Bytes let go of may be read by another program at once.
  if (how == 1)
    if (uint16_t e = Tell(Hook::Moment::kUnlock, handle)) return e;
  vpc::Regs r = Function(kDosLockRegion, how);
  r.bx = handle;
  r.cx = uint16_t(offset >> 16);
  r.dx = uint16_t(offset);
  r.si = uint16_t(length >> 16);
  r.di = uint16_t(length);
  return Call(r);
}

uint16_t DosIo::CommitTogether(std::span<const uint16_t> handles) {
  if (handles.empty()) return kDosDone;
  for (uint16_t h : handles)
    if (uint16_t e = Tell(Hook::Moment::kCommit, h)) return e;
  DosBlock list(*this, 2 * handles.size());
  if (!list.ok()) return list.error();
  std::vector<uint8_t> words;
  for (uint16_t h : handles) words.insert(words.end(), {uint8_t(h), uint8_t(h >> 8)});
  ToMachine(list.at(), words);
  vpc::Regs r = Function(kDosDiskReset);
  r.cx = uint16_t(handles.size());
  r.ds = list.at().seg;
  r.dx = list.at().off;
  return Call(r);
}

uint16_t DosIo::Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  vpc::Regs r = Function(kDosAllocate);
  r.bx = paragraphs;
  uint16_t e = Call(r);
  if (e == kDosDone) segment = r.ax;
  else largest = r.bx;
  return e;
}

uint16_t DosIo::Free(uint16_t segment) {
  vpc::Regs r = Function(kDosFree);
  r.es = segment;
  return Call(r);
}

DosDate DosIo::Date() { return ReadDate(machine_); }

TimeOfDay DosIo::Time() { return ReadTimeOfDay(machine_); }

vpc::FarPtr DosIo::Dta() {
  vpc::Regs r = Function(kDosGetDta);
  // Not made through Call: this function reports nothing in the carry flag, which Call sets
  // beforehand, so success could look like a failure.
  machine_.int86(kDosVector, r);
  return vpc::FarPtr{r.es, r.bx};
}

void DosIo::SetDta(vpc::FarPtr dta) {
  vpc::Regs r = Function(kDosSetDta);
  r.ds = dta.seg;
  r.dx = dta.off;
  machine_.int86(kDosVector, r);
}

uint16_t DosIo::FindFirst(std::string_view pattern, uint16_t attributes) {
  return WithPath(pattern, [&](vpc::FarPtr name) {
    vpc::Regs r = Function(kDosFindFirst);
    r.cx = attributes;
    r.ds = name.seg;
    r.dx = name.off;
    return Call(r);
  });
}

// The search goes on from what FindFirst left in the DTA, so the same DTA must still be set.
uint16_t DosIo::FindNext() {
  vpc::Regs r = Function(kDosFindNext);
  return Call(r);
}

// --- DosBlock -------------------------------------------------------------------------------------

DosBlock::DosBlock(DosIo& dos, size_t bytes) {
  uint16_t segment = 0, largest = 0;
  // A request for 0 gets one byte and a large one is cut to kDosMaxTransfer, so users must go by
  // size(), not by what they asked for.
  bytes = std::clamp<size_t>(bytes, 1, kDosMaxTransfer);
  error_ = dos.Allocate(Paragraphs(bytes), segment, largest);
  if (error_ != kDosDone) return;
  dos_ = &dos;
  segment_ = segment;
  size_ = bytes;
}

DosBlock CopyBuffer(DosIo& dos, uint64_t total) {
  size_t wanted = size_t(std::clamp<uint64_t>(total, 1, kCopyChunk));
  DosBlock block(dos, wanted);
  // Only lack of memory is worth a second, smaller try; other errors go back to the caller in the
  // block.
  if (block.ok() || block.error() != kDosNoMemory || wanted <= kSmallCopyChunk) return block;
  return DosBlock(dos, kSmallCopyChunk);
}

DosBlock& DosBlock::operator=(DosBlock&& other) noexcept {
  if (this != &other) {
    Release();
    dos_ = other.dos_;
    segment_ = other.segment_;
    size_ = other.size_;
    error_ = other.error_;
    // The segment now has one owner, so it is freed once.
    other.dos_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

void DosBlock::Release() {
  if (dos_) dos_->Free(segment_);
  dos_ = nullptr;
  size_ = 0;
}

// --- searches ------------------------------------------------------------------------------------

uint16_t FindDosNames(DosIo& dos, std::string_view pattern, uint16_t attributes, std::vector<std::string>& names) {
  DosBlock dta(dos, kDtaLength);
  if (!dta.ok()) return dta.error();
  vpc::FarPtr saved = dos.Dta();
  dos.SetDta(dta.at());
  uint16_t e = dos.FindFirst(pattern, attributes);
  while (e == kDosDone) {
    std::array<uint8_t, kDtaNameLength> name{};
    dos.FromMachine(name, dta.at(kDtaName));
    names.emplace_back(name.begin(), std::find(name.begin(), name.end() - 1, uint8_t{0}));
    e = dos.FindNext();
  }
  dos.SetDta(saved);
  return e == kDosNoMoreFiles || e == kDosFileNotFound ? uint16_t(kDosDone) : e;
}

// --- transfers -----------------------------------------------------------------------------------

uint16_t ReadAt(DosIo& dos, uint16_t handle, uint32_t offset, std::span<uint8_t> bytes, const DosBlock& block) {
  for (bool first = true; !bytes.empty(); first = false) {
    uint16_t piece = uint16_t(std::min(bytes.size(), block.size()));
    uint16_t done = 0;
    if (uint16_t e = first ? dos.ReadFrom(handle, offset, block.at(), piece, done) : dos.Read(handle, block.at(), piece, done))
      return e;
    dos.FromMachine(bytes.first(done), block.at());
    if (done < piece) return kDosShortTransfer;
    bytes = bytes.subspan(done);
  }
  return kDosDone;
}

uint16_t WriteAt(DosIo& dos, uint16_t handle, uint32_t offset, std::span<const uint8_t> bytes,
                 const DosBlock& block) {
  uint32_t position = 0;
  if (uint16_t e = dos.Seek(handle, kDosFromStart, int32_t(offset), position)) return e;
  // Empty data only moves the file pointer; no write of 0 bytes is made, which would cut the file
  // there.
  while (!bytes.empty()) {
    uint16_t piece = uint16_t(std::min(bytes.size(), block.size()));
    dos.ToMachine(block.at(), bytes.first(piece));
    uint16_t done = 0;
    if (uint16_t e = dos.Write(handle, block.at(), piece, done)) return e;
    // Pieces already written stay in the file; nothing is undone.
    if (done < piece) return kDosShortTransfer;
    bytes = bytes.subspan(done);
  }
  return kDosDone;
}

}  // namespace mv
