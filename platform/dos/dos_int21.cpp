// Interrupt 21h: one small handler per function, decoding registers and memory and calling the
// typed calls of Dos. Failure: carry set, AX = DOS error code.
#include <algorithm>

#include "platform/dos/dos.h"

namespace vpc {

namespace {
// DOS paths are at most 128 bytes with their NUL.
constexpr size_t kMaxPath = 128;
// The size includes the closing NUL, which leaves 63 characters for the path.
constexpr size_t kCurrentDirectoryBuffer = 64;
// Exec parameter block: 00h environment segment, 02h command tail (far pointer), 06h and 0Ah FCBs.
constexpr uint16_t kExecCommandTail = 0x02;
// Command tail: a length byte, at most 126 characters, then CR.
constexpr size_t kMaxCommandTail = 126;
constexpr uint8_t kCarriageReturn = 0x0D;

enum ExecMode : uint8_t { kExecLoadAndRun = 0 };
enum AttributeAction : uint8_t { kGetAttributes = 0, kSetAttributes = 1 };

// The sum wraps at 64K inside the segment, as an 8086 offset does: offset FFFFh plus 1 is 0000h
// with the segment unchanged.
FarPtr at(FarPtr p, uint16_t offset) { return FarPtr{p.seg, uint16_t(p.off + offset)}; }

// False when no NUL ends the text within the DOS limit.
bool readAsciiz(const Machine& m, FarPtr p, std::string& out) {
  out.clear();
  // 127 characters and a NUL still fit. With 128 characters and no NUL the result is false, and
  // out holds text the caller must not use.
  for (size_t i = 0; i < kMaxPath; ++i) {
    char c = char(m.read8(at(p, uint16_t(i))));
    if (c == 0) return true;
    out += c;
  }
  return false;
}

void succeed(Regs& r) { r.setCarry(false); }
void fail(Regs& r, DosError e) {
  r.ax = code(e);
  r.setCarry(true);
}
// Success leaves AX to the handler; failure puts the code there.
bool check(Regs& r, DosError e) {
  if (e == DosError::kNone) {
    succeed(r);
    return true;
  }
  fail(r, e);
  return false;
}
}  // namespace

void Dos::installTable() {
  // Each slot gets a handler first, so a function not listed below fails with an error code and
  // dispatch() never calls through an empty pointer.
  for (Handler& h : table_) h = &Dos::onUnknown;
  table_[kDosSelectDisk] = &Dos::onSelectDisk;
  table_[kDosGetDefaultDrive] = &Dos::onGetDefaultDrive;
  table_[kDosSetDta] = &Dos::onSetDta;
  table_[kDosSetVector] = &Dos::onSetVector;
  table_[kDosGetDate] = &Dos::onGetDate;
  table_[kDosGetTime] = &Dos::onGetTime;
  table_[kDosGetDta] = &Dos::onGetDta;
  table_[kDosGetVersion] = &Dos::onGetVersion;
  table_[kDosGetVector] = &Dos::onGetVector;
  table_[kDosChangeDirectory] = &Dos::onChangeDirectory;
  table_[kDosCreate] = &Dos::onCreate;
  table_[kDosOpen] = &Dos::onOpen;
  table_[kDosClose] = &Dos::onClose;
  table_[kDosRead] = &Dos::onRead;
  table_[kDosWrite] = &Dos::onWrite;
  table_[kDosDelete] = &Dos::onDelete;
  table_[kDosSeek] = &Dos::onSeek;
  table_[kDosAttributes] = &Dos::onAttributes;
  table_[kDosGetCurrentDirectory] = &Dos::onGetCurrentDirectory;
  table_[kDosAllocate] = &Dos::onAllocate;
  table_[kDosFree] = &Dos::onFree;
  table_[kDosResize] = &Dos::onResize;
  table_[kDosExec] = &Dos::onExec;
  table_[kDosGetReturnCode] = &Dos::onGetReturnCode;
  table_[kDosFindFirst] = &Dos::onFindFirst;
  table_[kDosFindNext] = &Dos::onFindNext;
  table_[kDosRename] = &Dos::onRename;
  table_[kDosCreateNew] = &Dos::onCreateNew;
  table_[kDosCommit] = &Dos::onCommit;
  table_[kDosLockRegion] = &Dos::onLockRegion;
  table_[kDosDiskReset] = &Dos::onDiskReset;
  table_[kDosCopyRange] = &Dos::onCopyRange;
}

void Dos::dispatch(Regs& r) {
  // The former value is put back, not false, so that the flag stays set for the outer call when a
  // handler leads to another interrupt 21h.
  bool was = inInt21_;
  inInt21_ = true;
  (this->*table_[r.ah()])(r);
  inInt21_ = was;
}

void Dos::onUnknown(Regs& r) { fail(r, DosError::kInvalidFunction); }

void Dos::onSelectDisk(Regs& r) {
  r.setAl(selectDrive(r.dl()));
  succeed(r);
}

void Dos::onGetDefaultDrive(Regs& r) {
  r.setAl(defaultDrive());
  succeed(r);
}

void Dos::onSetDta(Regs& r) {
  // onFindFirst() and onFindNext() keep their search record at this address.
  setDta(FarPtr{r.ds, r.dx});
  succeed(r);
}

void Dos::onGetDta(Regs& r) {
  r.es = dta_.seg;
  r.bx = dta_.off;
  succeed(r);
}

void Dos::onSetVector(Regs& r) {
  setVector(r.al(), FarPtr{r.ds, r.dx});
  succeed(r);
}

void Dos::onGetVector(Regs& r) {
  FarPtr p = getVector(r.al());
  r.es = p.seg;
  r.bx = p.off;
  succeed(r);
}

void Dos::onGetDate(Regs& r) {
  // The clock is read once, so weekday, year, month and day belong to the same moment even around
  // midnight.
  DateTime t = now();
  r.setAl(uint8_t(t.weekday));
  r.cx = uint16_t(t.year);
  r.setDh(uint8_t(t.month));
  r.setDl(uint8_t(t.day));
  succeed(r);
}

void Dos::onGetTime(Regs& r) {
  DateTime t = now();
  r.setCh(uint8_t(t.hour));
  r.setCl(uint8_t(t.minute));
  r.setDh(uint8_t(t.second));
  r.setDl(uint8_t(t.hundredths));
  succeed(r);
}

void Dos::onGetVersion(Regs& r) {
  // The major number goes in the low byte: a version 3.30 would be AL = 3 and AH = 30.
  r.setAl(kDosVersionMajor);
  r.setAh(kDosVersionMinor);
  r.bx = 0;
  r.cx = 0;
  succeed(r);
}

void Dos::onChangeDirectory(Regs& r) {
  std::string path;
  if (!readAsciiz(machine_, FarPtr{r.ds, r.dx}, path)) return fail(r, DosError::kPathNotFound);
  check(r, changeDirectory(path));
}

void Dos::onGetCurrentDirectory(Regs& r) {
  std::string path;
  if (!check(r, currentDirectory(r.dl(), path))) return;
  // A longer path is cut to 63 characters, so that with its NUL it never runs past the program's
  // 64-byte buffer.
  path.resize(std::min(path.size(), kCurrentDirectoryBuffer - 1));
  machine_.writeBlock(FarPtr{r.ds, r.si}, path.c_str(), path.size() + 1);
}

void Dos::onCreate(Regs& r) {
  std::string path;
  uint16_t handle = 0;
  if (!readAsciiz(machine_, FarPtr{r.ds, r.dx}, path)) return fail(r, DosError::kPathNotFound);
  // AX is set only after success, because on failure check() has already put the error code there.
  // The other handlers that return a value in AX keep to the same order.
  if (check(r, create(path, r.cx, handle))) r.ax = handle;
}

void Dos::onCreateNew(Regs& r) {
  std::string path;
  uint16_t handle = 0;
  if (!readAsciiz(machine_, FarPtr{r.ds, r.dx}, path)) return fail(r, DosError::kPathNotFound);
  if (check(r, createNew(path, r.cx, handle))) r.ax = handle;
}

void Dos::onOpen(Regs& r) {
  std::string path;
  uint16_t handle = 0;
  if (!readAsciiz(machine_, FarPtr{r.ds, r.dx}, path)) return fail(r, DosError::kPathNotFound);
  if (check(r, open(path, r.al(), handle))) r.ax = handle;
}

void Dos::onClose(Regs& r) { check(r, close(r.bx)); }

// Three ways, from fast to general: from the file's buffer straight to the program, through read()
// into program memory, or through transfer_ when the target is not one contiguous span.
void Dos::onRead(Regs& r) {
  uint16_t done = 0;
  // Straight into the program's buffer unless it wraps at the top of memory.
  if (uint8_t* direct = machine_.span(FarPtr{r.ds, r.dx}, r.cx)) {
    // The usual read of a file read through: what read() would do, without its set-up.
    if (OpenFile* f = handles_.get(r.bx); f && f->canRead() && f->readBuffered(direct, r.cx)) {
      // read() is bypassed here, so the activity it would have noted is noted by hand.
      machine_.noteActivity();
      r.ax = r.cx;
      return succeed(r);
    }
    if (check(r, read(r.bx, direct, r.cx, done))) r.ax = done;
    return;
  }
  transfer_.resize(r.cx);
  if (!check(r, read(r.bx, transfer_.data(), r.cx, done))) return;
  // Only the bytes actually read are copied out; the rest of the program's buffer keeps its old
  // contents.
  machine_.writeBlock(FarPtr{r.ds, r.dx}, transfer_.data(), done);
  r.ax = done;
}

void Dos::onWrite(Regs& r) {
  transfer_.resize(r.cx);
  // A count of 0 cuts the file: no bytes to take (and no buffer yet, before the first write).
  if (r.cx > 0) machine_.readBlock(FarPtr{r.ds, r.dx}, transfer_.data(), r.cx);
  uint16_t done = 0;
  // AX may come back smaller than CX with carry clear. That is how the program learns of a short
  // write.
  if (check(r, write(r.bx, transfer_.data(), r.cx, done))) r.ax = done;
}

void Dos::onDelete(Regs& r) {
  std::string path;
  if (!readAsciiz(machine_, FarPtr{r.ds, r.dx}, path)) return fail(r, DosError::kPathNotFound);
  check(r, remove(path));
}

void Dos::onRename(Regs& r) {
  std::string from, to;
  // The old name is at DS:DX and the new one at ES:DI. If either has no NUL within the limit,
  // nothing is renamed.
  if (!readAsciiz(machine_, FarPtr{r.ds, r.dx}, from) || !readAsciiz(machine_, FarPtr{r.es, r.di}, to))
    return fail(r, DosError::kPathNotFound);
  check(r, rename(from, to));
}

void Dos::onSeek(Regs& r) {
  // CX:DX is one signed 32-bit number, high word first: CX = FFFFh with DX = FFF6h means 10 bytes
  // back.
  int32_t offset = int32_t((uint32_t(r.cx) << 16) | r.dx);
  uint32_t position = 0;
  // Checked before the cast, so that seek() never sees a method outside the enum.
  if (r.al() > uint8_t(SeekMethod::kFromEnd)) return fail(r, DosError::kInvalidFunction);
  if (!check(r, seek(r.bx, SeekMethod(r.al()), offset, position))) return;
  // The new position is returned in DX:AX, high word first: 12345h gives DX = 1 and AX = 2345h.
  r.dx = uint16_t(position >> 16);
  r.ax = uint16_t(position);
}

void Dos::onAttributes(Regs& r) {
  std::string path;
  if (r.al() != kGetAttributes && r.al() != kSetAttributes) return fail(r, DosError::kInvalidFunction);
  if (!readAsciiz(machine_, FarPtr{r.ds, r.dx}, path)) return fail(r, DosError::kPathNotFound);
  if (r.al() == kSetAttributes) return (void)check(r, setAttributes(path, r.cx));
  uint16_t attributes = 0;
  // The attributes go in CX, the register from which the set action takes them, and AX is left as
  // it was.
  if (check(r, getAttributes(path, attributes))) r.cx = attributes;
}

void Dos::onAllocate(Regs& r) {
  uint16_t segment = 0, largest = 0;
  DosError e = allocate(r.bx, segment, largest);
  if (!check(r, e)) {
    // When memory is short, BX tells the program the largest block it could get, so it can ask
    // again with that size. Other errors leave BX alone.
    if (e == DosError::kInsufficientMemory) r.bx = largest;
    return;
  }
  r.ax = segment;
}

void Dos::onFree(Regs& r) { check(r, freeBlock(r.es)); }

void Dos::onResize(Regs& r) {
  uint16_t maxParagraphs = 0;
  DosError e = resizeBlock(r.es, r.bx, maxParagraphs);
  // As in onAllocate(), BX changes only when memory is short, and then holds the size the block
  // could grow to.
  if (!check(r, e) && e == DosError::kInsufficientMemory) r.bx = maxParagraphs;
}

void Dos::onExec(Regs& r) {
  if (r.al() != kExecLoadAndRun) return fail(r, DosError::kInvalidFunction);
  std::string program;
  if (!readAsciiz(machine_, FarPtr{r.ds, r.dx}, program)) return fail(r, DosError::kFileNotFound);
  FarPtr block{r.es, r.bx};
  // Far pointers are stored offset first, so the offset is at 02h of the block and the segment at
  // 04h.
  FarPtr tailPtr{machine_.read16(at(block, kExecCommandTail + 2)), machine_.read16(at(block, kExecCommandTail))};
  std::string tail;
  // A null pointer means no arguments: the program is started with an empty tail.
  if (!tailPtr.isNull()) {
    // The length byte comes from program memory and may be anything; 200 is cut to 126.
    size_t length = std::min<size_t>(machine_.read8(tailPtr), kMaxCommandTail);
    for (size_t i = 0; i < length; ++i) {
      uint8_t c = machine_.read8(at(tailPtr, uint16_t(1 + i)));
      // A CR ends the tail even when the length byte promises more, and it is not passed on.
      if (c == kCarriageReturn) break;
      tail += char(c);
    }
  }
  check(r, exec(program, tail));
}

void Dos::onGetReturnCode(Regs& r) {
  r.ax = returnCode();
  succeed(r);
}

void Dos::onFindFirst(Regs& r) {
  std::string pattern;
  if (!readAsciiz(machine_, FarPtr{r.ds, r.dx}, pattern)) return fail(r, DosError::kPathNotFound);
  FindData found;
  if (!check(r, findFirst(pattern, r.cx, found))) return;
  uint8_t dta[kDtaLength];
  // The record goes into the program's own memory, where onFindNext() picks it up again. A program
  // can therefore run several searches by switching the DTA between them.
  found.encode(dta);
  machine_.writeBlock(dta_, dta, kDtaLength);
}

void Dos::onFindNext(Regs& r) {
  uint8_t dta[kDtaLength];
  machine_.readBlock(dta_, dta, kDtaLength);
  FindData found = FindData::decode(dta);
  // When there is no further match the DTA is left untouched, and only AX and carry tell the
  // program.
  if (!check(r, findNext(found))) return;
  found.encode(dta);
  machine_.writeBlock(dta_, dta, kDtaLength);
}

// AL = 1 asks for the data only; with another value the file is synced in full.
void Dos::onCommit(Regs& r) { check(r, commit(r.bx, r.al() == 1)); }

void Dos::onLockRegion(Regs& r) {
  // The cast to RegionLock below is valid only for values up to kLockNow.
  if (r.al() > uint8_t(RegionLock::kLockNow)) {
    fail(r, DosError::kInvalidFunction);
    return;
  }
  // The offset is in CX:DX and the length in SI:DI, high word first: CX = 1 with DX = 0 starts at
  // byte 65536.
  check(r, lockRegion(r.bx, uint32_t(r.cx) << 16 | r.dx, uint32_t(r.si) << 16 | r.di, RegionLock(r.al())));
}

void Dos::onDiskReset(Regs& r) {
  // CX is the number of handles listed at DS:DX. With CX = 0 the list is empty, which
  // commitTogether() takes as every open file with unsynced changes.
  std::vector<uint16_t> handles(r.cx);
  for (uint16_t i = 0; i < r.cx; ++i) {
    uint8_t word[2];
    machine_.readBlock(FarPtr{r.ds, uint16_t(r.dx + 2 * i)}, word, 2);
    // Words are stored low byte first, so the bytes 05h 00h name handle 5.
    handles[i] = uint16_t(word[0] | word[1] << 8);
  }
  check(r, commitTogether(handles));
}

void Dos::onCopyRange(Regs& r) {
  uint8_t block[16];
  machine_.readBlock(FarPtr{r.ds, r.dx}, block, sizeof block);
  // Fields of the block, low byte first: source handle at 0, target handle at 2, source offset at
  // 4, target offset at 8 and count at 12.
  auto word = [&](int at) { return uint16_t(block[at] | block[at + 1] << 8); };
  auto dword = [&](int at) { return uint32_t(word(at) | uint32_t(word(at + 2)) << 16); };
  // copyRange() takes each handle together with its offset, while the block has both handles
  // first, so the fields are not passed in block order.
  check(r, copyRange(word(0), dword(4), word(2), dword(8), dword(12)));
}

}  // namespace vpc
