#pragma once
// The disc read ahead of the walk, on host threads: while the walk adds the cards of one
// directory, a few workers list the directories that come next, read their description lists
// and look into the archives that the lists leave undescribed, in the walk's order and a bounded
// number of steps ahead. The walk takes what is ready, waits for what a worker is at, and does
// itself what no worker has begun. The workers read through a DriveReader of the drive, never
// through the machine (which has one thread); whatever they could not read so, for any reason, is
// left to the walk, which reads it through DOS as it does without read-ahead. What the scan makes
// is therefore the same either way: the drive is read-only, and every answer taken from here is
// what the same DOS calls give.
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/drive_reader.h"
#include "tools/mvscan/disc_scan.h"

namespace mv::scan {

class DiscReadAhead {
 public:
  // Starts at the root directory with `workers` threads (0: the walk reads everything itself).
  DiscReadAhead(std::shared_ptr<const vpc::DriveReader> reader, unsigned workers);
  // Stops the workers after what each is doing.
  ~DiscReadAhead();
  DiscReadAhead(const DiscReadAhead&) = delete;
  DiscReadAhead& operator=(const DiscReadAhead&) = delete;

  // The workers a machine with this many cores can spare: one or more, a few at most.
  static unsigned WorkersFor(unsigned cores);

  // The entries of the directory the walk enters ("" for the root, "\GAMES"), in name order, and
  // what its lists say where they could be read; false: list it through DOS. What was read ahead for
  // the directories before it is dropped.
  bool TakeDirectory(const std::string& directory, std::vector<DiscEntry>& entries, ListReads& lists);
  // The description the archive `name` of the directory last taken gives the card (empty: none);
  // false: look into it through DOS.
  bool TakeArchive(const std::string& directory, const std::string& name, std::string& description);

 private:
  struct Look {
    explicit Look(std::string n) : name(std::move(n)) {}
    std::string name;
    bool read = false;  // false: the walk looks through DOS
    std::string description;
  };
  struct Task {
    enum class Kind { kDirectory, kArchives };
    Task(Kind k, std::string d, int level = 0) : kind(k), directory(std::move(d)), depth(level) {}
    Kind kind;
    enum class State { kWaiting, kRunning, kDone, kDropped } state = State::kWaiting;
    std::string directory;
    int depth = 0;
    std::string location;  // of the directory on the drive, once known
    // A directory's listing and lists; the subdirectories and archive looks it calls for.
    bool listed = false;
    std::vector<DiscEntry> entries;
    ListReads lists;
    std::list<Task> follow;
    // The archives of a directory: those looked into, in the walk's order.
    std::vector<Look> looks;
  };
  using Order = std::list<Task>;

  void Work();
  // The first waiting task a worker may begin (within the window), or end().
  Order::iterator NextWaiting();
  // Runs a task taken out of waiting (the lock not held), then files its results.
  void Run(Task& task);
  void Finish(Order::iterator it, std::unique_lock<std::mutex>& lock);
  void ReadDirectory(Task& task) const;
  void LookInto(const std::string& location, Look& look) const;
  // Waits for a running task, or runs a waiting one here; the lock is held before and after.
  void Complete(Order::iterator it, std::unique_lock<std::mutex>& lock);
  // Drops the tasks before `it`: the walk has passed them.
  void DropBefore(Order::iterator it);
  // The walk takes `it` out of the order: one more task comes into the window.
  void Erase(Order::iterator it);
  // The next archive looks of `directory` into taken_ (kTaken), or the location where a worker is
  // at them (kBusy: rather than wait, the walk looks itself).
  enum class Next { kTaken, kBusy, kNone };
  Next TakeLooks(const std::string& directory, std::string& location);

  std::shared_ptr<const vpc::DriveReader> reader_;
  std::mutex mutex_;
  std::condition_variable workWaiting_;  // for the workers
  std::condition_variable taskDone_;     // for the walk
  unsigned idle_ = 0;                    // workers waiting for work
  unsigned takenSinceWake_ = 0;
  bool walkWaiting_ = false;
  Order order_;  // the walk's order; the walk takes from the front
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  // The walk's own: the archive looks of the directory it is in, taken a task at a time.
  std::string takenDirectory_;
  std::vector<Look> taken_;
  size_t nextTaken_ = 0;
};

}  // namespace mv::scan
