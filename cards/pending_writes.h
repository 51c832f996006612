#pragma once
// The writes a commit log gathers between two of its commits, for the files it covers. Every
// write through a covered handle is recorded (where and what, in order: the writes of the log's
// next record) and held back from its file, as a program's own write buffer holds it: this
// program's reads and seeks through that handle see it (a read past the file's end that a held
// write covers gives it, and the bytes between as zeros, as DOS would), other programs see the
// file as it was, so a change shows to them at its checkpoint, all at once.
//
// The moments held writes reach their files, each changed place once and the highest first, are
// all in Before():
//   kCommit  the handle is committed (alone or with others; a checkpoint commits them all);
//   kClose   the handle is closed (what cannot be written then goes with it);
//   kCut     the file is cut;
//   kOpen    this program opens, creates or deletes any file: another handle reads what DOS has;
//   kUnlock  it unlocks bytes of the file: another program may read them at once;
// and when more is held than the limit (the write then goes to DOS after the rest), and when
// the handle is no longer covered.
#include <cstdint>
#include <map>
#include <vector>

#include "cards/dos_io.h"

namespace mv {

class PendingWrites : public DosIo::Hook {
 public:
  explicit PendingWrites(DosIo& dos) : dos_(dos) {}
  ~PendingWrites() override;
  PendingWrites(const PendingWrites&) = delete;
  PendingWrites& operator=(const PendingWrites&) = delete;

  // From now on every write through `handle` is recorded and held, up to `limit` bytes for all
  // the handles covered; past it writes reach DOS at once and are recorded as lost.
  void Cover(uint16_t handle, size_t limit);
  // What is held for `handle` reaches its file; it is no longer covered.
  void Uncover(uint16_t handle);

  struct Write {
    uint16_t handle = kDosClosedHandle;
    uint32_t offset = 0;
    bool cut = false;  // the file cut at `offset`, else `bytes` written there
    std::vector<uint8_t> bytes;
  };
  // The writes recorded since the last take, in order; `nothingLost` is false when some were not
  // recorded (past the limit, or a write that failed part way).
  std::vector<Write> TakeRecorded(bool& nothingLost);

  // DosIo::Hook.
  bool Covers(uint16_t handle) const override;
  uint16_t Before(Moment moment, uint16_t handle) override;
  uint16_t Read(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) override;
  uint16_t ReadAt(uint16_t handle, uint32_t at, vpc::FarPtr buffer, uint16_t count, uint16_t& done) override;
  uint16_t WriteThrough(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) override;
  uint16_t SeekFromEnd(uint16_t handle, int32_t offset, uint32_t& position) override;

 private:
  // One handle's held writes: runs of bytes by offset, none touching another.
  struct Held {
    uint16_t handle = kDosClosedHandle;
    std::map<uint32_t, std::vector<uint8_t>> runs;
    uint32_t End() const { return runs.empty() ? 0 : runs.rbegin()->first + uint32_t(runs.rbegin()->second.size()); }
  };
  Held* HeldOf(uint16_t handle);
  void Hold(Held& held, uint32_t at, std::vector<uint8_t> bytes);
  void Record(uint16_t handle, uint32_t offset, std::vector<uint8_t> bytes, bool cut);
  // The held writes of one handle (or of all) to DOS; the handle's position stays where it
  // was. What could not be written stays held and counts as lost.
  uint16_t Release(Held& held);
  uint16_t ReleaseAll();
  void Drop(Held& held);
  // A read at `at`, where the handle's position stands.
  uint16_t ReadHeld(Held& held, uint32_t at, vpc::FarPtr buffer, uint16_t count, uint16_t& done);

  DosIo& dos_;
  std::vector<Held> held_;
  size_t heldBytes_ = 0, limit_ = 0;
  std::vector<Write> recorded_;
  size_t recordedBytes_ = 0;
  bool lost_ = false;
};

}  // namespace mv
