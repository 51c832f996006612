#pragma once
// Read-ahead over one open file: the bytes last read around a position, kept in a block of DOS
// memory, so stepping through cards costs one DOS read per window rather than one per card.
// Only a read that goes on from the window, or back just before it, fills a whole one. Reads
// that keep going on from the window (a pass over every card), or keep going back before it (a
// walk through an index's equal chains, which run from the newest card to the oldest), take a
// larger block, so that such a pass costs few DOS calls.
// Whoever writes to the file forgets the window first; the block also serves as their buffer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cards/dos_io.h"

namespace mv {

class FileWindow {
 public:
  static constexpr size_t kDefaultSize = 8192;
  // What a read away from the window takes at least.
  static constexpr size_t kNearby = 512;
  // The window of a pass, taken after kPassFills fills in a row that each went on from the last
  // (or each went back before it).
  static constexpr size_t kPassSize = 0xF000;
  static constexpr int kPassFills = 2;

  // `out.size()` bytes at `offset`: kDosDone, a DOS code, kDosNoMemory when no block can be had,
  // or kDosShortTransfer when the file ends first.
  // The usual case, bytes the window holds, is served here without a call.
  uint16_t Read(DosIo& dos, uint16_t handle, uint32_t offset, std::span<uint8_t> out) {
    if (!Holds(offset, out.size())) return Fill(dos, handle, offset, out);
    dos.FromMachine(out, block_.at(offset - start_));
    return kDosDone;
  }

  // The window's block as a transfer buffer of at least `least` bytes (kDefaultSize when DOS
  // has it, else just `least`); its bytes are forgotten. Null when not even that can be had.
  const DosBlock* Buffer(DosIo& dos, size_t least) {
    ++changes_;
    return Block(dos, least);
  }

  // Whether a read of [offset, offset + n) is served from the window without DOS.
  bool Holds(uint32_t offset, size_t n) const {
    return length_ > 0 && offset >= start_ && uint64_t(offset) + n <= uint64_t(start_) + length_;
  }

  void Forget() {
    ++changes_;
    Clear();
  }
  // Changes whenever the window forgets its bytes: before every write to its file (writers take
  // the window's block as their buffer) and at every fill. Bytes read from the window while it
  // stays the same are still the file's.
  uint32_t Generation() const { return generation_; }
  // Changes whenever the file may have been written (a writer's Buffer, a Forget, a Release), not
  // at fills: what was read from the file while it stays the same is still the file's.
  uint64_t Changes() const { return changes_; }
  void Release() {
    block_.Release();
    Forget();
  }

 private:
  // Read for bytes the window does not hold.
  uint16_t Fill(DosIo& dos, uint16_t handle, uint32_t offset, std::span<uint8_t> out);
  // Buffer and Forget, for the window's own fills.
  const DosBlock* Block(DosIo& dos, size_t least);
  void Clear() {
    length_ = 0;
    onwardFills_ = backwardFills_ = 0;
    ++generation_;
  }

  DosBlock block_;
  uint32_t start_ = 0;
  size_t length_ = 0;
  int onwardFills_ = 0;    // fills in a row that went on from the window before
  int backwardFills_ = 0;  // fills in a row that went back before the window
  uint32_t generation_ = 0;
  uint64_t changes_ = 0;
};

}  // namespace mv
