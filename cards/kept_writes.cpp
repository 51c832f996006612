// DosIo's writes kept for a commit log, and held back until their handle's commit.
#include <algorithm>
#include <vector>

#include "cards/dos_io.h"

namespace mv {

// Gives null for a handle whose writes are not held back. KeepWrites adds and removes the entries.
DosIo::Held* DosIo::HeldOf(uint16_t handle) {
  for (Held& h : held_)
    if (h.handle == handle) return &h;
  return nullptr;
}

// Keeps a handle's runs sorted by offset and at least one byte apart: a write that overlaps or
// just touches runs is merged with them into one, its own bytes winning. heldBytes_ stays the sum
// of the run sizes.
void DosIo::Hold(Held& held, uint32_t at, std::vector<uint8_t> bytes) {
  const uint32_t end = at + uint32_t(bytes.size());
  auto it = held.runs.upper_bound(at);
  // The run that may cover or touch `at` is the one before the first that starts after it. With 10
  // bytes held at 100, a write at 110 extends that run; a write at 111 starts another.
  if (it != held.runs.begin()) {
    auto before = std::prev(it);
    if (before->first + before->second.size() >= at) it = before;
  }
  // Inside one run: in place.
  if (it != held.runs.end() && it->first <= at && it->first + it->second.size() >= end) {
    std::copy(bytes.begin(), bytes.end(), it->second.begin() + (at - it->first));
    return;
  }
  uint32_t start = at;
  std::vector<uint8_t> run;
  if (it != held.runs.end() && it->first <= at) {
    start = it->first;
    run = std::move(it->second);
    heldBytes_ -= run.size();
    it = held.runs.erase(it);
    // The write was not inside the run, so it ends beyond it and this resize can only grow the
    // run.
    run.resize(end - start);
    std::copy(bytes.begin(), bytes.end(), run.begin() + (at - start));
  } else {
    run = std::move(bytes);
  }
  // Runs this one reaches are taken in; where they overlap it, its bytes are the newer.
  while (it != held.runs.end() && it->first <= start + run.size()) {
    // A new run from 100 to 120 that meets an old one from 110 to 130 takes only the old one's
    // last 10 bytes and then ends at 130.
    const size_t runEnd = it->first + it->second.size();
    if (runEnd > start + run.size())
      run.insert(run.end(), it->second.end() - long(runEnd - (start + run.size())), it->second.end());
    heldBytes_ -= it->second.size();
    it = held.runs.erase(it);
  }
  heldBytes_ += run.size();
  held.runs.emplace(start, std::move(run));
}

// Reads from DOS first, then lays the held runs over the buffer, so a reader sees writes that the
// file does not have yet.
uint16_t DosIo::ReadHeld(Held& held, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  uint32_t at = 0;
  if (uint16_t e = SeekRaw(held.handle, kDosFromCurrent, 0, at)) return e;
  if (uint16_t e = ReadRaw(held.handle, buffer, count, done)) return e;
  // Past the file's end, held bytes are there as the write would have put them.
  const uint32_t end = held.End();
  const bool grown = done < count && end > at + done;
  if (grown) {
    // With the file ending at 100 and held bytes up to 120, a read of 50 at 90 gets 10 bytes from
    // DOS and reports 30. The 20 added bytes start as zeros, which stay wherever no run covers
    // them.
    const uint16_t more = uint16_t(std::min<uint32_t>(count, end - at));
    const std::vector<uint8_t> zeros(more - done);
    ToMachine(vpc::FarPtr{buffer.seg, uint16_t(buffer.off + done)}, zeros);
    done = more;
  }
  // The run before may start below `at` and still reach into the read; if it ends earlier, the
  // empty range is skipped.
  auto it = held.runs.upper_bound(at);
  if (it != held.runs.begin()) --it;
  for (; it != held.runs.end() && it->first < at + done; ++it) {
    const uint32_t from = std::max(at, it->first);
    const uint32_t to = std::min<uint32_t>(at + done, it->first + uint32_t(it->second.size()));
    if (from >= to) continue;
    ToMachine(vpc::FarPtr{buffer.seg, uint16_t(buffer.off + (from - at))},
              std::span<const uint8_t>(it->second).subspan(from - it->first, to - from));
  }
  if (!grown) return kDosDone;
  // DOS moved the file pointer only past the bytes it read itself, so it is set to the end of what
  // was reported.
  uint32_t after = 0;
  return SeekRaw(held.handle, kDosFromStart, int32_t(at + done), after);
}

// Forgets the held bytes without writing them. The entry stays, so later writes can still be held.
void DosIo::Drop(uint16_t handle) {
  if (Held* held = HeldOf(handle)) {
    for (const auto& [at, bytes] : held->runs) heldBytes_ -= bytes.size();
    held->runs.clear();
  }
}

uint16_t DosIo::Release(uint16_t handle) {
  Held* held = HeldOf(handle);
  return held ? Release(*held) : uint16_t(kDosDone);
}

uint16_t DosIo::ReleaseAll() {
  uint16_t first = kDosDone;
  // A failure on one handle does not keep the others from being written; the first error is the
  // one returned.
  for (Held& h : held_)
    if (uint16_t e = Release(h); e != kDosDone && first == kDosDone) first = e;
  return first;
}

// Writes the runs through one buffer in the machine's memory, in pieces when a run is larger than
// the buffer, and puts the file pointer back.
uint16_t DosIo::Release(Held& held) {
  if (held.runs.empty()) return kDosDone;
  uint32_t position = 0;
  uint16_t e = SeekRaw(held.handle, kDosFromCurrent, 0, position);
  size_t largest = 0;
  for (const auto& [at, bytes] : held.runs) largest = std::max(largest, bytes.size());
  DosBlock block;
  if (e == kDosDone) {
    block = CopyBuffer(*this, largest);
    if (!block.ok()) e = block.error();
  }
  // The highest first, as a program writing a file's header last would.
  while (e == kDosDone && !held.runs.empty()) {
    auto last = std::prev(held.runs.end());
    std::span<const uint8_t> bytes = last->second;
    uint32_t done = 0;
    if ((e = SeekRaw(held.handle, kDosFromStart, int32_t(last->first), done)) != kDosDone) break;
    while (e == kDosDone && !bytes.empty()) {
      const uint16_t piece = uint16_t(std::min(bytes.size(), block.size()));
      ToMachine(block.at(), bytes.first(piece));
      uint16_t wrote = 0;
      e = WriteRaw(held.handle, block.at(), piece, wrote);
      // DOS reports a full disk as success with a smaller count, so a short count has to be turned
      // into an error here.
      if (e == kDosDone && wrote < piece) e = kDosShortTransfer;
      bytes = bytes.subspan(piece);
    }
    if (e != kDosDone) break;
    heldBytes_ -= last->second.size();
    // A run leaves only once it is wholly written. After an error it and the lower runs are still
    // held.
    held.runs.erase(last);
  }
  // Marks the handle so that the next TakeKeptWrites naming it reports its log as not whole.
  if (e != kDosDone) lostHandles_.push_back(held.handle);
  uint32_t back = 0;
  SeekRaw(held.handle, kDosFromStart, int32_t(position), back);
  return e;
}

bool DosIo::Kept(uint16_t handle) const {
  return !keptHandles_.empty() && std::find(keptHandles_.begin(), keptHandles_.end(), handle) != keptHandles_.end();
}

// The limit counts the bytes of all handles together. A write that would pass it is not kept, and
// its handle is marked lost instead.
void DosIo::Keep(uint16_t handle, uint32_t offset, std::vector<uint8_t> bytes, bool cut) {
  if (keptBytes_ + bytes.size() > keepLimit_) {
    lostHandles_.push_back(handle);
    return;
  }
  keptBytes_ += bytes.size();
  kept_.push_back(KeptWrite{handle, offset, cut, std::move(bytes)});
}

void DosIo::KeepWrites(uint16_t handle, bool on, size_t limit) {
  // What cannot be written now has nobody left to write it: the file keeps what DOS has.
  if (!on) Release(handle);
  // Dropping before the entry is erased takes its bytes off heldBytes_; erased first, they would
  // stay counted.
  Drop(handle);
  std::erase_if(held_, [&](const Held& h) { return h.handle == handle; });
  std::erase(keptHandles_, handle);
  if (on) {
    keptHandles_.push_back(handle);
    held_.push_back(Held{handle, {}});
  }
  keepLimit_ = limit;
}

// Takes the named handles' writes in the order they were made and leaves the others. `whole` is
// false if one of these handles lost a write, and asking clears that mark.
std::vector<DosIo::KeptWrite> DosIo::TakeKeptWrites(std::span<const uint16_t> handles, bool& whole) {
  auto named = [&](uint16_t h) { return std::find(handles.begin(), handles.end(), h) != handles.end(); };
  whole = std::none_of(lostHandles_.begin(), lostHandles_.end(), named);
  std::erase_if(lostHandles_, named);
  std::vector<KeptWrite> taken, left;
  for (KeptWrite& w : kept_) (named(w.handle) ? taken : left).push_back(std::move(w));
  kept_ = std::move(left);
  keptBytes_ = 0;
  for (const KeptWrite& w : kept_) keptBytes_ += w.bytes.size();
  return taken;
}

}  // namespace mv
