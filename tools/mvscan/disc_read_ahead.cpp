#include "tools/mvscan/disc_read_ahead.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>

#include "line/dosfile/dos_abi.h"
#include "tools/mvscan/archive_diz.h"
#include "tools/mvscan/category_screen.h"
#include "tools/mvscan/diz_text.h"

namespace mv::scan {

namespace {
// Tasks a worker looks at from the front of the walk's order: how far ahead the disc is read.
constexpr size_t kWindow = 32;
// Archives looked into by one task.
constexpr size_t kLooksPerTask = 16;
// Waking a worker costs a system call: the walk wakes them when it has taken this many tasks
// (or sooner, when it had to wait).
constexpr unsigned kWakeEvery = 8;
constexpr unsigned kMostWorkers = 4;
// "D:" before a directory, "\*.*" after it for find first.
constexpr size_t kDrivePrefix = 2;
constexpr size_t kAllPattern = 4;

// What DOS takes as a path (DosIo refuses a longer one): read ahead only what the walk's own DOS
// call would reach.
bool FitsDos(size_t length) { return length + 1 <= kDosMaxPath; }
}  // namespace

unsigned DiscReadAhead::WorkersFor(unsigned cores) { return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMostWorkers); }

DiscReadAhead::DiscReadAhead(std::shared_ptr<const vpc::DriveReader> reader, unsigned workers)
    : reader_(std::move(reader)) {
  order_.emplace_back(Task::Kind::kDirectory, std::string());
  // Signals stay with the thread that runs the machine: the workers block them all.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer workers: the walk does the rest itself.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

DiscReadAhead::~DiscReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workWaiting_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void DiscReadAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    Order::iterator it = NextWaiting();
    if (it == order_.end()) {
      ++idle_;
      workWaiting_.wait(lock);
      --idle_;
      continue;
    }
    it->state = Task::State::kRunning;
    lock.unlock();
    Run(*it);
    lock.lock();
    Finish(it, lock);
  }
}

DiscReadAhead::Order::iterator DiscReadAhead::NextWaiting() {
  size_t seen = 0;
  for (auto it = order_.begin(); it != order_.end() && seen < kWindow; ++it, ++seen)
    if (it->state == Task::State::kWaiting) return it;
  return order_.end();
}

void DiscReadAhead::Run(Task& task) {
  try {
    if (task.kind == Task::Kind::kDirectory)
      ReadDirectory(task);
    else
      for (Look& look : task.looks) LookInto(task.location, look);
  } catch (const std::exception&) {
    // Nothing of it counts: the walk reads it all through DOS.
    task.listed = false;
    task.follow.clear();
    for (Look& look : task.looks) look.read = false;
  }
}

void DiscReadAhead::Finish(Order::iterator it, std::unique_lock<std::mutex>&) {
  const bool more = !it->follow.empty();
  if (it->state == Task::State::kDropped) {
    order_.erase(it);
  } else {
    it->state = Task::State::kDone;
    order_.splice(std::next(it), it->follow);
  }
  if (walkWaiting_) taskDone_.notify_one();
  if (more && idle_) workWaiting_.notify_all();
}

void DiscReadAhead::ReadDirectory(Task& task) const {
  if (!FitsDos(kDrivePrefix + task.directory.size() + kAllPattern)) return;
  if (reader_->directory(task.directory, task.location) != vpc::DosError::kNone) return;
  std::vector<vpc::FoundEntry> found;
  if (reader_->list(task.location, kListAttributes, found) != vpc::DosError::kNone) return;
  for (const vpc::FoundEntry& f : found) {
    // The name as the disk transfer area holds it.
    std::string_view name(f.name);
    name = name.substr(0, std::min(name.find('\0'), kDtaNameLength - 1));
    DiscEntry entry;
    if (MakeDiscEntry(name, f.attribute, f.date, f.size, entry)) task.entries.push_back(std::move(entry));
  }
  SortEntries(task.entries);
  task.listed = true;

  const std::string prefix = task.directory + "\\";
  for (size_t i = 0; i < kListNames.size(); ++i) {
    if (!Present(task.entries, kListNames[i])) {
      task.lists[i].read = true;  // none: nothing to say
      continue;
    }
    if (!FitsDos(kDrivePrefix + prefix.size() + std::string_view(kListNames[i]).size())) continue;
    vpc::ReaderFile file;
    std::string bytes;
    if (reader_->open(task.location, kListNames[i], file) != vpc::DosError::kNone ||
        !ReadStart(file, kMaxListBytes, bytes))
      continue;
    TakeListed(kListNames[i], bytes, task.entries, task.lists[i]);
  }
  // With both lists known the entries get their descriptions here; else the walk gives them, once
  // it has read through DOS what could not be read here (a list's order decides).
  if (task.lists[0].read && task.lists[1].read) Describe(task.entries, task.lists);

  // What the walk does next: the directory's files (the archives among them to look into), then
  // its subdirectories in name order.
  if (task.directory.size() <= kDirectoryWidth) {
    for (const DiscEntry& e : task.entries) {
      if (!LooksInside(e, task.lists) || !FitsDos(kDrivePrefix + prefix.size() + e.name.size()))
        continue;
      if (task.follow.empty() || task.follow.back().looks.size() == kLooksPerTask) {
        task.follow.emplace_back(Task::Kind::kArchives, task.directory);
        task.follow.back().location = task.location;
      }
      task.follow.back().looks.emplace_back(e.name);
    }
  }
  if (task.depth >= kMaxDepth) return;
  for (const DiscEntry& e : task.entries) {
    if (!e.directory) continue;
    task.follow.emplace_back(Task::Kind::kDirectory, prefix + e.name, task.depth + 1);
  }
}

void DiscReadAhead::LookInto(const std::string& location, Look& look) const {
  vpc::ReaderFile file;
  if (reader_->open(location, look.name, file) != vpc::DosError::kNone) return;
  ReaderArchiveBytes bytes(file, kArchiveBufferBytes);
  std::string diz;
  const bool found = FindArchiveDiz(bytes, diz);
  look.read = !bytes.Failed();
  if (look.read && found) look.description = DizDescription(diz);
}

void DiscReadAhead::Complete(Order::iterator it, std::unique_lock<std::mutex>& lock) {
  if (it->state == Task::State::kWaiting) {
    it->state = Task::State::kRunning;
    lock.unlock();
    Run(*it);
    lock.lock();
    Finish(it, lock);
    return;
  }
  walkWaiting_ = true;
  if (idle_) workWaiting_.notify_all();
  taskDone_.wait(lock, [&] { return it->state == Task::State::kDone; });
  walkWaiting_ = false;
}

void DiscReadAhead::DropBefore(Order::iterator it) {
  for (auto at = order_.begin(); at != it;) {
    if (at->state == Task::State::kRunning || at->state == Task::State::kDropped) {
      at->state = Task::State::kDropped;  // its worker lets it go
      ++at;
    } else {
      at = order_.erase(at);
    }
  }
}

void DiscReadAhead::Erase(Order::iterator it) {
  order_.erase(it);
  if (idle_ && ++takenSinceWake_ >= kWakeEvery) {
    takenSinceWake_ = 0;
    workWaiting_.notify_all();
  }
}

bool DiscReadAhead::TakeDirectory(const std::string& directory, std::vector<DiscEntry>& entries, ListReads& lists) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = std::find_if(order_.begin(), order_.end(), [&](const Task& t) {
    return t.kind == Task::Kind::kDirectory && t.directory == directory && t.state != Task::State::kDropped;
  });
  if (it == order_.end()) return false;
  DropBefore(it);
  Complete(it, lock);
  const bool listed = it->listed;
  if (listed) {
    entries = std::move(it->entries);
    lists = std::move(it->lists);
  }
  Erase(it);
  return listed;
}

DiscReadAhead::Next DiscReadAhead::TakeLooks(const std::string& directory, std::string& location) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto it = std::find_if(order_.begin(), order_.end(), [](const Task& t) { return t.state != Task::State::kDropped; });
  if (it == order_.end() || it->kind != Task::Kind::kArchives || it->directory != directory) return Next::kNone;
  DropBefore(it);
  if (it->state == Task::State::kRunning) {
    location = it->location;
    return Next::kBusy;
  }
  Complete(it, lock);
  taken_ = std::move(it->looks);
  nextTaken_ = 0;
  Erase(it);
  return Next::kTaken;
}

bool DiscReadAhead::TakeArchive(const std::string& directory, const std::string& name, std::string& description) {
  if (directory != takenDirectory_) {
    takenDirectory_ = directory;
    taken_.clear();
    nextTaken_ = 0;
  }
  // The walk asks in name order, and the looks are in that order too.
  for (;;) {
    while (nextTaken_ < taken_.size() && taken_[nextTaken_].name < name) ++nextTaken_;
    if (nextTaken_ < taken_.size()) {
      Look& look = taken_[nextTaken_];
      if (look.name != name) return false;
      ++nextTaken_;
      description = std::move(look.description);
      return look.read;
    }
    std::string location;
    switch (TakeLooks(directory, location)) {
      case Next::kTaken: continue;
      case Next::kNone: return false;
      case Next::kBusy: {
        Look look(name);
        LookInto(location, look);
        description = std::move(look.description);
        return look.read;
      }
    }
  }
}

}  // namespace mv::scan
