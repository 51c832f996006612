/*
 * Keeps two accounts of the writes through covered handles: `recorded_`, the list in order for the
 * log, and the runs in `held_`, the newest bytes of each place still to reach the file.
 * WriteThrough feeds both, reads lay the runs over what DOS returns, and Before or Uncover sends
 * them out through Release. The hook is attached to DosIo while at least one handle is covered.
 * The code here uses DosIo's Direct calls for its own reads, writes and seeks.
 */
#include "cards/pending_writes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace mv {

PendingWrites::~PendingWrites() {
  while (!held_.empty()) Uncover(held_.back().handle);
}

PendingWrites::Held* PendingWrites::HeldOf(uint16_t handle) {
  for (Held& h : held_)
    if (h.handle == handle) return &h;
  return nullptr;
}

bool PendingWrites::Covers(uint16_t handle) const {
  return std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return h.handle == handle; });
}

void PendingWrites::Cover(uint16_t handle, size_t limit) {
  // One limit serves all covered handles, so the latest call sets it, even for a handle already
  // covered.
  limit_ = limit;
  if (Covers(handle)) return;
  held_.push_back(Held{handle, {}});
  if (held_.size() == 1) dos_.Attach(this);
}

void PendingWrites::Uncover(uint16_t handle) {
  Held* held = HeldOf(handle);
  if (!held) return;
  // What cannot be written now has nobody left to write it: the file keeps what DOS has.
  Release(*held);
  // Takes what Release left behind out of `heldBytes_`; otherwise it would go on using up the
  // shared limit.
  Drop(*held);
  std::erase_if(held_, [&](const Held& h) { return h.handle == handle; });
  if (held_.empty()) dos_.Detach(this);
}

uint16_t PendingWrites::Before(Moment moment, uint16_t handle) {
  if (moment == Moment::kOpen) return ReleaseAll();
  Held* held = HeldOf(handle);
  if (!held) return kDosDone;
  const uint16_t e = Release(*held);
  // After a failure at another moment the bytes stay held, and a later release tries them again.
  if (moment == Moment::kClose) Drop(*held);
  return e;
}

uint16_t PendingWrites::Read(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  Held* held = HeldOf(handle);
  if (!held || held->runs.empty()) return dos_.ReadDirect(handle, buffer, count, done);
  uint32_t at = 0;
  if (uint16_t e = dos_.SeekDirect(handle, kDosFromCurrent, 0, at)) return e;
  return ReadHeld(*held, at, buffer, count, done);
}

uint16_t PendingWrites::ReadAt(uint16_t handle, uint32_t at, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  Held* held = HeldOf(handle);
  if (!held || held->runs.empty()) return dos_.ReadDirect(handle, buffer, count, done);
  return ReadHeld(*held, at, buffer, count, done);
}

uint16_t PendingWrites::WriteThrough(uint16_t handle, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  uint32_t at = 0;
  uint16_t e = dos_.SeekDirect(handle, kDosFromCurrent, 0, at);
  if (e != kDosDone) return e;
  Held* held = HeldOf(handle);
  // The whole count is charged against the limit, even where it would overwrite bytes already
  // held.
  if (held && count > 0 && heldBytes_ + count <= limit_ && uint64_t(at) + count <= UINT32_MAX) {
    std::vector<uint8_t> bytes(count);
    dos_.FromMachine(bytes, buffer);
    Hold(*held, at, bytes);
    Record(handle, at, std::move(bytes), false);
    done = count;
    uint32_t after = 0;
    return dos_.SeekDirect(handle, kDosFromStart, int32_t(at + count), after);
  }
  // A cut, or more than may be held: DOS gets what is held first.
  if (e = count == 0 ? Before(Moment::kCut, handle) : ReleaseAll(); e != kDosDone) return e;
  // Release has put the position back, so this write lands at `at`. Older held bytes sent after it
  // would overwrite it, or make a file just cut grow again.
  e = dos_.WriteDirect(handle, buffer, count, done);
  // A short write is recorded with the bytes DOS took, not the count asked for.
  if (e == kDosDone && (count == 0 || done > 0)) {
    std::vector<uint8_t> bytes(done);
    if (done > 0) dos_.FromMachine(bytes, buffer);
    Record(handle, at, std::move(bytes), count == 0);
  }
  // A failed write may still have changed part of the file: what was recorded no longer tells all.
  if (e != kDosDone) lost_ = true;
  return e;
}

uint16_t PendingWrites::SeekFromEnd(uint16_t handle, int32_t offset, uint32_t& position) {
  Held* held = HeldOf(handle);
  if (!held || held->runs.empty()) return dos_.SeekDirect(handle, kDosFromEnd, offset, position);
  // The end is where the held writes leave it.
  uint32_t size = 0;
  if (uint16_t e = dos_.SeekDirect(handle, kDosFromEnd, 0, size)) return e;
  // A file of 100 bytes with a held run reaching 120 counts as 120 long, so offset -10 leads to
  // 110.
  const int64_t target = int64_t(std::max(size, held->End())) + offset;
  // A target outside 32 bits goes to DOS as it was asked, so that the answer is DOS's own.
  if (target < 0 || target > int64_t(UINT32_MAX)) return dos_.SeekDirect(handle, kDosFromEnd, offset, position);
  return dos_.SeekDirect(handle, kDosFromStart, int32_t(uint32_t(target)), position);
}

// Joins the new bytes with each run they overlap or touch. With runs 100 to 109 and 112 to 119
// held, 5 bytes at 110 first extend the lower run to 114, then take the last 5 bytes of the upper
// one: a single run of 20 bytes at 100, and `heldBytes_` goes from 18 to 20.
void PendingWrites::Hold(Held& held, uint32_t at, std::vector<uint8_t> bytes) {
  const uint32_t end = at + uint32_t(bytes.size());
  auto it = held.runs.upper_bound(at);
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
    // This only grows the run: a write ending within it was handled in place above.
    run.resize(end - start);
    std::copy(bytes.begin(), bytes.end(), run.begin() + (at - start));
  } else {
    run = std::move(bytes);
  }
  // Runs this one reaches are taken in; where they overlap it, its bytes are the newer.
  while (it != held.runs.end() && it->first <= start + run.size()) {
    const size_t runEnd = it->first + it->second.size();
    if (runEnd > start + run.size())
      run.insert(run.end(), it->second.end() - long(runEnd - (start + run.size())), it->second.end());
    heldBytes_ -= it->second.size();
    it = held.runs.erase(it);
  }
  heldBytes_ += run.size();
  held.runs.emplace(start, std::move(run));
}

uint16_t PendingWrites::ReadHeld(Held& held, uint32_t at, vpc::FarPtr buffer, uint16_t count, uint16_t& done) {
  if (uint16_t e = dos_.ReadDirect(held.handle, buffer, count, done)) return e;
  // Past the file's end, held bytes are there as the write would have put them.
  const uint32_t end = held.End();
  // Say the file has 100 bytes, a run holds 120 to 129, and 50 bytes are read at 90. DOS gives 10,
  // the reach of the run makes it 40, bytes 10 to 39 of the buffer are zeroed, and the run then
  // fills 30 to 39.
  const bool grown = done < count && end > at + done;
  if (grown) {
    const uint16_t more = uint16_t(std::min<uint32_t>(count, end - at));
    const std::vector<uint8_t> zeros(more - done);
    dos_.ToMachine(vpc::FarPtr{buffer.seg, uint16_t(buffer.off + done)}, zeros);
    done = more;
  }
  // Steps back one run, since a run starting before `at` may reach into the read; one that ends
  // too early is skipped below.
  auto it = held.runs.upper_bound(at);
  if (it != held.runs.begin()) --it;
  for (; it != held.runs.end() && it->first < at + done; ++it) {
    const uint32_t from = std::max(at, it->first);
    const uint32_t to = std::min<uint32_t>(at + done, it->first + uint32_t(it->second.size()));
    if (from >= to) continue;
    dos_.ToMachine(vpc::FarPtr{buffer.seg, uint16_t(buffer.off + (from - at))},
                   std::span<const uint8_t>(it->second).subspan(from - it->first, to - from));
  }
  // DOS has moved the position only past the bytes it delivered itself, so a lengthened read must
  // move it on.
  if (!grown) return kDosDone;
  uint32_t after = 0;
  return dos_.SeekDirect(held.handle, kDosFromStart, int32_t(at + done), after);
}

void PendingWrites::Drop(Held& held) {
  for (const auto& [at, bytes] : held.runs) heldBytes_ -= bytes.size();
  held.runs.clear();
}

uint16_t PendingWrites::ReleaseAll() {
  uint16_t first = kDosDone;
  // A failure on one handle does not keep the others from being written; the first error is the
  // one returned.
  for (Held& h : held_)
    if (uint16_t e = Release(h); e != kDosDone && first == kDosDone) first = e;
  return first;
}

uint16_t PendingWrites::Release(Held& held) {
  if (held.runs.empty()) return kDosDone;
  uint32_t position = 0;
  uint16_t e = dos_.SeekDirect(held.handle, kDosFromCurrent, 0, position);
  size_t largest = 0;
  for (const auto& [at, bytes] : held.runs) largest = std::max(largest, bytes.size());
  DosBlock block;
  if (e == kDosDone) {
    block = CopyBuffer(dos_, largest);
    if (!block.ok()) e = block.error();
  }
  // The highest first, as a program writing a file's header last would.
  while (e == kDosDone && !held.runs.empty()) {
    auto last = std::prev(held.runs.end());
    std::span<const uint8_t> bytes = last->second;
    uint32_t done = 0;
    if ((e = dos_.SeekDirect(held.handle, kDosFromStart, int32_t(last->first), done)) != kDosDone) break;
    while (e == kDosDone && !bytes.empty()) {
      // The buffer may be smaller than the run, which then goes out in pieces.
      const uint16_t piece = uint16_t(std::min(bytes.size(), block.size()));
      dos_.ToMachine(block.at(), bytes.first(piece));
      uint16_t wrote = 0;
      e = dos_.WriteDirect(held.handle, block.at(), piece, wrote);
      if (e == kDosDone && wrote < piece) e = kDosShortTransfer;
      bytes = bytes.subspan(piece);
    }
    if (e != kDosDone) break;
    // A run leaves the map only when written whole. One that failed part way stays and is written
    // again from its start at the next release.
    heldBytes_ -= last->second.size();
    held.runs.erase(last);
  }
  if (e != kDosDone) lost_ = true;
  uint32_t back = 0;
  dos_.SeekDirect(held.handle, kDosFromStart, int32_t(position), back);
  return e;
}

void PendingWrites::Record(uint16_t handle, uint32_t offset, std::vector<uint8_t> bytes, bool cut) {
  // Counted apart from `heldBytes_`, because rewriting one place is held once but recorded each
  // time. With a limit of 100, ten writes of 10 bytes to the same spot fill the record while only
  // 10 bytes are held.
  if (recordedBytes_ + bytes.size() > limit_) {
    lost_ = true;
    return;
  }
  recordedBytes_ += bytes.size();
  recorded_.push_back(Write{handle, offset, cut, std::move(bytes)});
}

std::vector<PendingWrites::Write> PendingWrites::TakeRecorded(bool& nothingLost) {
  nothingLost = !lost_;
  // The flag covers the time since the last take. Held runs are not touched: taking the record
  // writes nothing to the files.
  lost_ = false;
  recordedBytes_ = 0;
  return std::exchange(recorded_, {});
}

}  // namespace mv
