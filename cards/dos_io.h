#pragma once
// The DOS calls the card file store and the index engine make, through interrupt 21h of the
// machine they run on. Paths and data travel through buffers in the machine's memory that are
// taken from DOS (function 48h), so a full memory shows as DOS reports it.
//
// Every call returns the DOS error code (0 = done), as the carry flag and AX report it.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line/clock/dos_clock.h"
#include "line/dosfile/dos_abi.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/machine.h"

namespace mv {

constexpr uint16_t kDosClosedHandle = 0xFFFF;
constexpr size_t kDosParagraph = 16;
// The largest count one read or write moves, and the largest block the store asks for.
constexpr size_t kDosMaxTransfer = 0xFFF0;
// DOS takes paths of at most 128 bytes with their NUL.
constexpr size_t kDosMaxPath = 128;


class DosIo {
 public:
  explicit DosIo(vpc::Machine& machine) : machine_(machine) {}
  vpc::Machine& machine() { return machine_; }

  // --- files ------------------------------------------------------------------------------------
  uint16_t Create(std::string_view path, uint8_t attributes, uint16_t& handle);
  // As Create, but a file of that name is left alone: kDosFileExists.
  uint16_t CreateNew(std::string_view path, uint8_t attributes, uint16_t& handle);
  uint16_t Open(std::string_view path, uint8_t access, uint16_t& handle);
  uint16_t Close(uint16_t handle);
  // `buffer` is in the machine's memory.
  uint16_t Read(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done);
  // A seek to `offset` from the start and a read there: one DOS call fewer than the two, where a
  // hook serves the read (it need not ask DOS where the file stands).
  uint16_t ReadFrom(uint16_t handle, uint32_t offset, vpc::FarPtr buffer, uint16_t count, uint16_t& done);
  // A count of 0 cuts the file at the current position.
  uint16_t Write(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done);
  uint16_t Seek(uint16_t handle, uint8_t from, int32_t offset, uint32_t& position);
  uint16_t Delete(std::string_view path);
  uint16_t Commit(uint16_t handle);
  // Only the file's data and what reading it back needs (its size), not its times: for a file
  // that is overwritten in place, no inode write.
  uint16_t CommitData(uint16_t handle);
  // The files' changes to disk at once (disk reset with a list of handles).
  uint16_t CommitTogether(std::span<const uint16_t> handles);
  // Keeps other programs from locking `length` bytes at `offset` until Unlock or the close;
  // kDosLockViolation when another program held them for longer than DOS waits.
  uint16_t Lock(uint16_t handle, uint32_t offset, uint32_t length) { return LockRegion(0, handle, offset, length); }
  uint16_t Unlock(uint16_t handle, uint32_t offset, uint32_t length) { return LockRegion(1, handle, offset, length); }
  // As Lock, but other programs' locks for reading share the bytes.
  uint16_t LockShared(uint16_t handle, uint32_t offset, uint32_t length) {
    return LockRegion(2, handle, offset, length);
  }
  // As Lock, but refused at once (kDosLockViolation) when another program holds the bytes.
  uint16_t LockNow(uint16_t handle, uint32_t offset, uint32_t length) { return LockRegion(3, handle, offset, length); }
  // The file's size; the file position is left at its end.
  uint16_t Size(uint16_t handle, uint32_t& size) { return Seek(handle, kDosFromEnd, 0, size); }

  // --- what stands between this program's file calls and DOS ---------------------------------
  // A commit log's pending writes (pending_writes.h) take the reads, writes and seeks from the
  // end of the handles they cover, and are told before DOS does anything that needs what they
  // hold in the files.
  class Hook {
   public:
    enum class Moment : uint8_t { kOpen, kCommit, kClose, kCut, kUnlock };
    virtual ~Hook() = default;
    virtual bool Covers(uint16_t handle) const = 0;
    // Before DOS does `moment` to `handle` (kOpen: opens, creates or deletes any file).
    virtual uint16_t Before(Moment moment, uint16_t handle) = 0;
    virtual uint16_t Read(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) = 0;
    // The same read, the file's position just set to `at`.
    virtual uint16_t ReadAt(uint16_t handle, uint32_t at, vpc::FarPtr buffer, uint16_t count, uint16_t& done) = 0;
    virtual uint16_t WriteThrough(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) = 0;
    virtual uint16_t SeekFromEnd(uint16_t handle, int32_t offset, uint32_t& position) = 0;
  };
  void Attach(Hook* hook) { hooks_.push_back(hook); }
  void Detach(Hook* hook) { std::erase(hooks_, hook); }
  // DOS itself, whatever a hook holds.
  uint16_t ReadDirect(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done);
  uint16_t WriteDirect(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done);
  uint16_t SeekDirect(uint16_t handle, uint8_t from, int32_t offset, uint32_t& position);

  // --- memory -----------------------------------------------------------------------------------
  // On kDosNoMemory, `largest` is the largest free block in paragraphs.
  uint16_t Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
  uint16_t Free(uint16_t segment);

  // --- clock ------------------------------------------------------------------------------------
  DosDate Date();
  TimeOfDay Time();

  // --- the disk transfer area, for find first / next --------------------------------------------
  vpc::FarPtr Dta();
  void SetDta(vpc::FarPtr dta);
  // `pattern` as DOS takes it; the result lands in the current DTA.
  uint16_t FindFirst(std::string_view pattern, uint16_t attributes);
  uint16_t FindNext();

  // --- host bytes through a machine buffer ------------------------------------------------------
  void ToMachine(vpc::FarPtr to, std::span<const uint8_t> from) { machine_.writeBlock(to, from.data(), from.size()); }
  void FromMachine(std::span<uint8_t> to, vpc::FarPtr from) {
    if (to.empty()) return;
    // Copied in place when the bytes do not wrap at the top of memory: a card's few bytes then
    // cost no call.
    if (const uint8_t* at = machine_.span(from, to.size()))
      std::memcpy(to.data(), at, to.size());
    else
      machine_.readBlock(from, to.data(), to.size());
  }

 private:
  uint16_t LockRegion(uint8_t how, uint16_t handle, uint32_t offset, uint32_t length);
  // Calls interrupt 21h; the DOS error code, 0 when the carry flag came back clear.
  uint16_t Call(vpc::Regs& r);
  // Runs `call` with DS:DX at the path as an ASCIIZ string in a block of its own.
  template <typename F>
  uint16_t WithPath(std::string_view path, F call);
  // Create, create new and open: `r` with DS:DX at the path; the handle on success.
  uint16_t OpenHandle(std::string_view path, vpc::Regs r, uint16_t& handle);
  // Read and write: `count` bytes between the handle and `buffer`; what moved, 0 on an error.
  uint16_t Transfer(vpc::Regs r, uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done);
  Hook* HookOf(uint16_t handle) const;
  // Every hook told of `moment` to `handle`; the first error.
  uint16_t Tell(Hook::Moment moment, uint16_t handle);

  vpc::Machine& machine_;
  std::vector<Hook*> hooks_;
};

// A block of DOS memory, freed when it goes.
class DosBlock {
 public:
  DosBlock() = default;
  // Asks for at least `bytes` (at most kDosMaxTransfer); check ok() or error().
  DosBlock(DosIo& dos, size_t bytes);
  ~DosBlock() { Release(); }
  DosBlock(DosBlock&& other) noexcept { *this = std::move(other); }
  DosBlock& operator=(DosBlock&& other) noexcept;
  DosBlock(const DosBlock&) = delete;
  DosBlock& operator=(const DosBlock&) = delete;

  bool ok() const { return dos_ != nullptr; }
  uint16_t error() const { return error_; }
  vpc::FarPtr at(size_t offset = 0) const { return vpc::FarPtr{segment_, uint16_t(offset)}; }
  size_t size() const { return size_; }
  void Release();

 private:
  DosIo* dos_ = nullptr;
  uint16_t segment_ = 0;
  size_t size_ = 0;
  uint16_t error_ = kDosDone;
};

// Copy buffers: up to 64 KB, and this much when DOS has no more.
constexpr size_t kCopyChunk = kDosMaxTransfer;
constexpr size_t kSmallCopyChunk = 256;

// The buffer a copy of `total` bytes uses: the whole copy or 64 KB, else the small one.
DosBlock CopyBuffer(DosIo& dos, uint64_t total);

// The names find first / next give for `pattern` and the search attributes; the DTA is the
// caller's again afterwards. No match is no error.
uint16_t FindDosNames(DosIo& dos, std::string_view pattern, uint16_t attributes, std::vector<std::string>& names);

// Reads or writes `bytes` at file offset `offset` through `block`, in pieces of its size.
// kDosDone only when every byte moved.
uint16_t ReadAt(DosIo& dos, uint16_t handle, uint32_t offset, std::span<uint8_t> bytes, const DosBlock& block);
uint16_t WriteAt(DosIo& dos, uint16_t handle, uint32_t offset, std::span<const uint8_t> bytes,
                 const DosBlock& block);

}  // namespace mv
