#include "cards/file_window.h"

#include <algorithm>

namespace mv {

const DosBlock* FileWindow::Block(DosIo& dos, size_t least) {
  Clear();
  least = std::clamp<size_t>(least, 1, kDosMaxTransfer);
  if (!block_.ok() || block_.size() < least) {
    block_.Release();
    // When memory is short, only what this call needs: the other window may want some too.
    block_ = DosBlock(dos, std::max(kDefaultSize, least));
    if (!block_.ok() && block_.error() == kDosNoMemory) block_ = DosBlock(dos, least);
  }
  return block_.ok() ? &block_ : nullptr;
}

uint16_t FileWindow::Fill(DosIo& dos, uint16_t handle, uint32_t offset, std::span<uint8_t> out) {
  if (out.empty()) return kDosDone;
  if (out.size() > kDosMaxTransfer) return kDosNoMemory;
  // Reading on from the window fills a whole one, and so does reading back just before it (an
  // index's equal chains run from the newest card to the oldest); a read elsewhere takes only
  // a little more than it needs, so looking up cards at random does not read 8 KB for each.
  const bool onward = length_ > 0 && offset >= start_ && offset - start_ <= length_ + kDefaultSize;
  const bool backward = length_ > 0 && offset < start_ && start_ - offset <= kDefaultSize;
  const int onwardFills = onward ? onwardFills_ + 1 : 0;
  const int backwardFills = backward ? backwardFills_ + 1 : 0;
  const bool pass = onwardFills >= kPassFills || backwardFills >= kPassFills;
  if (pass && block_.size() < kPassSize) {
    // Taken beside the old block, which stays when DOS has no room for it.
    DosBlock larger(dos, kPassSize);
    if (larger.ok()) block_ = std::move(larger);
  }
  const DosBlock* block = Block(dos, out.size());
  if (!block) return kDosNoMemory;
  const size_t want = pass ? block->size()
                      : onward || backward     ? std::min(block->size(), std::max(out.size(), kDefaultSize))
                                               : std::min(block->size(), std::max(out.size(), kNearby));
  const uint64_t end = uint64_t(offset) + out.size();
  const uint32_t base = backward && end > want ? uint32_t(end - want) : backward ? 0 : offset;
  uint16_t done = 0;
  if (uint16_t e = dos.ReadFrom(handle, base, block->at(), uint16_t(want), done)) return e;
  start_ = base;
  length_ = done;
  onwardFills_ = onwardFills;
  backwardFills_ = backwardFills;
  if (uint64_t(base) + done < end) return kDosShortTransfer;
  dos.FromMachine(out, block_.at(offset - start_));
  return kDosDone;
}

}  // namespace mv
