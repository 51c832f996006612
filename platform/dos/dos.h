#pragma once
// DOS of the virtual PC: interrupt 21h with its register conventions (carry set and AX = DOS
// error code on failure), over typed calls that C++ code can use directly. Both come in through
// the same code: the interrupt 21h handlers only decode registers and memory.
//
// Files live in host directories behind drive letters (see DriveMap), memory blocks in a
// conventional-memory arena, the date and time come from the machine's clock, and exec runs
// host programs by configuration. Every call is a delivery point; file calls count as activity,
// so a program that works through a file never idles, while one that polls the time can.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/critical_error.h"
#include "platform/dos/dos_abi.h"
#include "platform/dos/dos_config.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drive_map.h"
#include "platform/dos/drive_reader.h"
#include "platform/dos/file_table.h"
#include "platform/dos/find_files.h"
#include "platform/dos/memory_arena.h"
#include "platform/dos/parallel_sync.h"
#include "platform/machine/machine.h"

namespace vpc {

enum class RegionLock : uint8_t { kLock = 0, kUnlock = 1, kShared = 2, kLockNow = 3 };

constexpr uint8_t kDosVersionMajor = 5;
constexpr uint8_t kDosVersionMinor = 0;
// The program's segment prefix sits just below the arena; the default DTA is at its offset 80h.
constexpr uint16_t kPspSegment = 0x00F0;
constexpr FarPtr kDefaultDta{kPspSegment, 0x0080};
constexpr uint16_t kFirstArenaSegment = 0x0100;

class Dos {
 public:
  Dos(Machine& machine, DosConfig config);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  FarPtr entry() const { return entry_; }

  // --- files (handles are DOS handles; 0-4 are the standard devices) ----------------------
  // Creates or truncates; attribute bit 0 makes the new file read-only.
  DosError create(const std::string& path, uint16_t attributes, uint16_t& handle);
  // As create, but an existing file of that name is not touched: file exists.
  DosError createNew(const std::string& path, uint16_t attributes, uint16_t& handle);
  // Access in the low 3 bits: 0 read, 1 write, 2 both; sharing bits are accepted and ignored.
  DosError open(const std::string& path, uint8_t access, uint16_t& handle);
  DosError close(uint16_t handle);
  DosError read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
  // A count of 0 sets the file's size to the current position.
  DosError write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
  // A position before the start of the file is refused (seek error) rather than wrapped.
  DosError seek(uint16_t handle, SeekMethod method, int32_t offset, uint32_t& position);
  // Through interrupt 21h AL 1 is ours (DOS ignores AL): only the data and what reading it back
  // needs, not the file's times.
  DosError commit(uint16_t handle, bool dataOnly = false);
  // Disk reset: every open file's changes since its last commit go to disk (`handles` empty),
  // or those of the files named, all at once: the host syncs them side by side, so several files
  // cost about what one does; a file one of them created also gets its directory entry synced,
  // once. Unlike DOS, it reports a file that could not be written (carry
  // and the error code), and through interrupt 21h it takes CX handles at DS:DX (CX = 0: all).
  DosError commitTogether(const std::vector<uint16_t>& handles);
  // Locks (or unlocks) `length` bytes from `offset` of an open file against every other program
  // (interrupt 21h function 5Ch, AL 0 lock, 1 unlock; BX handle, CX:DX offset, SI:DI length).
  // AL 2 is ours: a lock for reading, which other locks for reading share and a lock keeps out.
  // AL 3 is ours too: a lock as AL 0, refused at once when another program holds the region.
  // Locks are the host's open-file locks, so programs on other virtual PCs see them; a region
  // another program holds is waited for as long as the configuration says (SHARE's retries, the
  // waiting done asleep), then refused with lock violation. Locks only keep other locks out: a
  // read or write of a locked region goes through, as between programs that agree on a lock.
  // Closing the file releases its locks.
  DosError lockRegion(uint16_t handle, uint32_t offset, uint32_t length, RegionLock how);
  // Ours: copies `count` bytes at `fromOffset` of one open file to `toOffset` of another inside
  // the host (copy_file_range, which clones the blocks where the file system shares them),
  // without moving them through the program's memory; both file positions stay. Interrupt 21h
  // function 6Fh, DS:DX at [0]2 from handle [2]2 to handle [4]4 from offset [8]4 to offset
  // [12]4 count. Invalid function when the host cannot copy so (another file system, files
  // under a test's seam), and any failure leaves the caller to copy through a buffer instead,
  // which reports it as a read or write would.
  DosError copyRange(uint16_t from, uint32_t fromOffset, uint16_t to, uint32_t toOffset, uint32_t count);
  DosError remove(const std::string& path);
  // Renames a file within its drive. Interrupt 21h refuses a new name that exists (access
  // denied); `replaceExisting` lets a typed caller put a finished file over the old one in one
  // step, so that a crash leaves one of them whole.
  DosError rename(const std::string& from, const std::string& to, bool replaceExisting = false);
  DosError getAttributes(const std::string& path, uint16_t& attributes);
  DosError setAttributes(const std::string& path, uint16_t attributes);

  // --- find first / next --------------------------------------------------------------------
  DosError findFirst(const std::string& pattern, uint16_t attributes, FindData& found);
  DosError findNext(FindData& found);
  void setDta(FarPtr dta) { dta_ = dta; }
  FarPtr dta() const { return dta_; }

  // --- drives and directories (drive numbers: 0 = A) ----------------------------------------
  // One line for each drive whose disc image was refused ("D: /srv/cd.iso: why").
  const std::vector<std::string>& driveProblems() const { return drives_.problems(); }
  uint8_t defaultDrive() const { return uint8_t(drives_.defaultDrive() - 'A'); }
  // Returns the number of drive letters; an unknown drive leaves the default as it is.
  uint8_t selectDrive(uint8_t drive);
  // `drive` 0 = default, 1 = A; the path without drive and leading backslash.
  DosError currentDirectory(uint8_t drive, std::string& path);
  DosError changeDirectory(const std::string& path);
  // The host file or directory a DOS path names (for helpers that hand paths to host programs);
  // access denied for a file that has none (one on a disc image): copyFile() gives its bytes.
  DosError hostPath(const std::string& dosPath, std::string& host) const;
  // Whether a path names an existing file that has no host file of its own.
  bool withoutHostFile(const std::string& dosPath) const;
  // Copies an existing file's bytes to a host descriptor, as a program reading it would get
  // them; a file that cannot be read whole is a read fault.
  DosError copyFile(const std::string& dosPath, int to) const;
  // A reader of a read-only drive for host threads (see DriveReader); null for a writable or
  // unknown drive, under a test's seam for the file calls (config fileIo), and for a drive with a
  // file presented instead (the reader would not see it).
  std::shared_ptr<const DriveReader> driveReader(char letter) const;
  // Reads of an existing file open `contents` in its place (a launcher's converted copy), until
  // a program creates, writes, renames or deletes that file; the host file stays as it is.
  DosError presentInstead(const std::string& dosPath, UniqueFd contents);

  // --- clock, vectors -------------------------------------------------------------------------
  DateTime now();
  void setVector(uint8_t n, FarPtr p);
  FarPtr getVector(uint8_t n);

  // --- memory (paragraphs) --------------------------------------------------------------------
  DosError allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
  DosError freeBlock(uint16_t segment);
  DosError resizeBlock(uint16_t segment, uint16_t paragraphs, uint16_t& maxParagraphs);
  const MemoryArena& arena() const { return arena_; }

  // --- child programs -------------------------------------------------------------------------
  DosError exec(const std::string& program, const std::string& commandTail);
  // How long the children that follow may run (0: no limit); past it they are stopped and fail.
  void setChildTimeLimit(uint32_t seconds) { childTimeLimitSeconds_ = seconds; }
  // Termination type in the high byte (0, normal), the last child's exit code in the low byte.
  uint16_t returnCode();

  void setCriticalErrorHandler(CriticalErrorHandler* h) { critical_ = h; }
  void setChildHook(std::function<void(ChildEvent)> hook) { childHook_ = std::move(hook); }

 private:
  struct Search {
    std::vector<FoundEntry> entries;
    size_t next = 0;
  };
  using Handler = void (Dos::*)(Regs&);

  // Start of every call: a delivery point, unless the call came in through interrupt 21h, which
  // already was one.
  void enter();
  OpenFile* lookup(uint16_t handle, DosError& err) const;
  // A failed host call: whether to try again (device error, handler says Retry); otherwise
  // `fail` holds the code to give the program.
  bool retry(DosOperation op, const std::string& dosPath, const std::string& host, int err, DosError& fail);
  DosError createFile(const std::string& path, uint16_t attributes, bool mustBeNew, uint16_t& handle);
  DosError openResolved(const ResolvedPath& p, int flags, unsigned mode, AccessMode access, DosOperation op,
                        uint16_t& handle);
  DosError openPresented(const ResolvedPath& p, int contents, uint16_t& handle);
  // A file whose bytes only its drive serves (one on a disc image).
  DosError openOnDrive(const ResolvedPath& p, AccessMode access, uint16_t& handle);
  void syncDirectoryOf(const std::string& hostPath);
  void syncEntryOf(OpenFile& f);
  void forgetPresented(const std::string& canonicalDosPath) { presented_.erase(canonicalDosPath); }

  void dispatch(Regs& r);
  void installTable();
  // Interrupt 21h handlers, one per function.
  void onSelectDisk(Regs& r);
  void onGetDefaultDrive(Regs& r);
  void onSetDta(Regs& r);
  void onSetVector(Regs& r);
  void onGetDate(Regs& r);
  void onGetTime(Regs& r);
  void onGetDta(Regs& r);
  void onGetVersion(Regs& r);
  void onGetVector(Regs& r);
  void onChangeDirectory(Regs& r);
  void onCreate(Regs& r);
  void onOpen(Regs& r);
  void onClose(Regs& r);
  void onRead(Regs& r);
  void onWrite(Regs& r);
  void onDelete(Regs& r);
  void onSeek(Regs& r);
  void onAttributes(Regs& r);
  void onGetCurrentDirectory(Regs& r);
  void onAllocate(Regs& r);
  void onFree(Regs& r);
  void onResize(Regs& r);
  void onExec(Regs& r);
  void onGetReturnCode(Regs& r);
  void onFindFirst(Regs& r);
  void onFindNext(Regs& r);
  void onRename(Regs& r);
  void onCreateNew(Regs& r);
  void onCommit(Regs& r);
  void onLockRegion(Regs& r);
  void onDiskReset(Regs& r);
  void onCopyRange(Regs& r);
  void onUnknown(Regs& r);

  Machine& machine_;
  DosConfig config_;
  HostFileIo defaultIo_;
  HostFileIo* io_;
  CriticalErrorHandler* critical_;
  std::function<void(ChildEvent)> childHook_;
  uint32_t childTimeLimitSeconds_ = 0;
  DriveMap drives_;
  HandleTable handles_;
  std::unique_ptr<ParallelSync> syncs_ = std::make_unique<ParallelSync>();
  MemoryArena arena_;
  FarPtr dta_ = kDefaultDta;
  std::map<uint32_t, Search> searches_;
  std::map<std::string, UniqueFd> presented_;  // by canonical DOS path
  uint32_t nextSearch_ = 1;
  uint16_t returnCode_ = 0;
  std::vector<uint8_t> transfer_;  // staging between machine memory and host calls
  Handler table_[256];
  FarPtr entry_;
  FarPtr previousVector_;
  bool inInt21_ = false;
};

}  // namespace vpc
