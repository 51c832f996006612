#pragma once
// A card file's commit log: the side file "<card file's name>.~LG" beside it, which makes a
// change durable with one sync of a file that does not grow, instead of one sync of each file
// the change wrote (each of which grows, so each costs an inode write as well).
//
// While a program has the card file open for changes, every write to the card file, its work
// file and its index files is kept; a commit writes their after-images, in order, as one record
// into the log and syncs the log's data only. The files themselves get those writes only at the
// next checkpoint (its pending writes hold them back; this program reads them meanwhile):
// when a record does not fit any more, at a share, at a change or delete, and at the close, the
// files are written, each changed place once, and synced, and the log starts again from its
// head; the log's space is written once when it is made and then reused. A normal close
// checkpoints and deletes it.
//
// After a stop without the close (killed, or power lost), the files may lack any write since the
// last checkpoint, but the log holds every committed one: the next program that opens the card file
// for changes, and cardfix, apply the log's records from its head, in order, to the files it names
// (ReplayCommitLog) before anything else, which brings each file to its state at the last commit;
// so does a reader that finds no program holding the catalog for changes.
// A record that is cut short or fails its check ends the log (it was never committed). The
// writer holds a lock on the log's first byte, so a log in use is told from one left behind.
//
// The log's bytes are in log_format.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/dos_io.h"
#include "cards/log_format.h"
#include "cards/pending_writes.h"

namespace mv {

// "C:\DATA\VOL-IDX.CRD" -> "C:\DATA\VOL-IDX.~LG".
std::string CommitLogPath(std::string_view cardPath);

class CommitLog {
 public:
  explicit CommitLog(DosIo& dos) : dos_(dos), pending_(dos) {}
  // Stops keeping writes; the log stays as it is (a program that stops leaves it for replay).
  ~CommitLog();
  CommitLog(const CommitLog&) = delete;
  CommitLog& operator=(const CommitLog&) = delete;

  struct File {
    uint16_t handle = kDosClosedHandle;
    std::string path;  // as opened
  };
  // Makes the log beside `cardPath` for `files` and starts keeping their writes. False (and no
  // log) when it cannot be used: a file outside the card file's directory, a log already there
  // (another program's), no room. The caller then commits the files themselves.
  bool Start(std::string_view cardPath, const std::vector<File>& files);
  bool active() const { return handle_ != kDosClosedHandle; }

  // Before a change that writes at most `bytes` (their write headers in the log counted): when
  // the log has less room left, a checkpoint first. So every write of the change stays pending
  // until the commit puts them all into one record: a stop before it leaves the files without any
  // of the change (nothing to guess), a stop after has it in the log for the replay to finish. A
  // change larger than the log is not made room for: its files get its writes as they come, and
  // cardfix mends what a stop in it leaves.
  uint16_t MakeRoom(size_t bytes);
  // Every write to the files since the last commit is durable when it returns kDosDone: in a
  // synced record, or (too much for the log) the files synced themselves.
  uint16_t Commit();
  // The files synced themselves; the log holds nothing to apply afterwards.
  uint16_t Checkpoint();
  // A checkpoint, then the log goes.
  uint16_t Finish();

 private:
  uint16_t WriteHead();
  std::vector<uint16_t> Handles() const;
  void StopCovering();
  void Drop();

  DosIo& dos_;
  PendingWrites pending_;  // the files' writes since the last commit
  std::string path_;
  uint16_t handle_ = kDosClosedHandle;
  std::vector<File> files_;
  std::vector<std::string> names_;
  uint32_t sequence_ = 1;  // of the next record
  uint32_t at_ = kLogHeadSize;
};

enum class ReplayStatus : uint8_t {
  kNoLog = 0,     // nothing to apply
  kApplied = 1,   // records applied, files synced, the log gone
  kInUse = 2,     // a program holds the log: it is not left behind
  kFailed = 3,    // a file could not be opened or written; the log was kept
  kCorrupt = 4,   // a whole record holds what no writer writes: nothing applied, the log kept
};

// What a look at the log beside `cardPath` finds, changing nothing: whether there is one, how
// many commits it holds that its files may lack, and whether a program holds it (is writing it).
struct CommitLogState {
  bool present = false;
  uint32_t records = 0;
  bool inUse = false;
  std::string corruption;  // non-empty: the log would be refused, and why
};
CommitLogState InspectCommitLog(DosIo& dos, std::string_view cardPath);

// Applies a log left beside `cardPath` by a program that stopped; `records` tells how many. The
// caller holds the card file's writer lock (writer_lock.h): only a program that holds it makes a
// log, so one found then was left behind or is about to be let go of, never one being made. A
// log with records that a program holds is waited for as DOS waits for a lock when `wait` (a
// program that stops lets go of it a moment later), else it is in use at once.
// kCorrupt puts the reason in `problem`.
ReplayStatus ReplayCommitLog(DosIo& dos, std::string_view cardPath, uint32_t& records, bool wait = false,
                             std::string* problem = nullptr);
// One line for the operator about a log refused for `problem`.
std::string DescribeCorruptLog(std::string_view cardPath, std::string_view problem);

}  // namespace mv
