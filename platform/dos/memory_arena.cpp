/*
 * Stores only the allocated blocks, in a map ordered by segment; free space is the gap between one
 * block's end and the next one's start. allocate and largestFree walk these gaps upward from
 * first_, while resize asks gapAfter for the one behind its block. Freeing erases an entry, so
 * neighbouring gaps merge by themselves.
 */
#include "platform/dos/memory_arena.h"

#include <algorithm>

namespace vpc {

namespace {
constexpr uint32_t kMaxBlock = 0xFFFF;  // BX holds a block size
}

// Every block, even one asked for with 0 paragraphs, takes at least one paragraph so that each
// has an address of its own.

MemoryArena::MemoryArena(uint16_t firstSegment, uint32_t endSegment)
    : first_(firstSegment), end_(std::max<uint32_t>(endSegment, firstSegment)) {}

uint32_t MemoryArena::gapAfter(uint32_t at) const {
  auto next = blocks_.lower_bound(at);
  return (next == blocks_.end() ? end_ : next->first) - at;
}

uint16_t MemoryArena::largestFree() const {
  uint32_t best = 0, at = first_;
  for (const auto& [seg, size] : blocks_) {
    best = std::max(best, seg - at);
    at = seg + size;
  }
  best = std::max(best, end_ - at);
  // Capped before narrowing: a gap of 0x10000 paragraphs would otherwise become 0.
  return uint16_t(std::min(best, kMaxBlock));
}

uint16_t MemoryArena::blockSize(uint16_t segment) const {
  auto it = blocks_.find(segment);
  return it == blocks_.end() ? 0 : uint16_t(it->second);
}

DosError MemoryArena::allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  uint32_t want = std::max<uint32_t>(paragraphs, 1);
  uint32_t at = first_;
  bool fits = false;
  for (const auto& [seg, size] : blocks_) {
    if (seg - at >= want) {
      fits = true;
      break;
    }
    at = seg + size;
  }
  // When no gap between blocks fits, `at` is the end of the last block, and the space up to end_
  // is tried.
  if (fits || end_ - at >= want) {
    blocks_[at] = want;
    segment = uint16_t(at);
    return DosError::kNone;
  }
  largest = largestFree();
  return DosError::kInsufficientMemory;
}

DosError MemoryArena::free(uint16_t segment) {
  if (blocks_.erase(segment) == 0) return DosError::kInvalidBlock;
  return DosError::kNone;
}

DosError MemoryArena::resize(uint16_t segment, uint16_t paragraphs, uint16_t& maxParagraphs) {
  auto it = blocks_.find(segment);
  if (it == blocks_.end()) return DosError::kInvalidBlock;
  // A block of 10 paragraphs at 0x1000 with the next at 0x1020 has a gap of 22, so room is 32. A
  // larger request leaves the block as it was.
  uint32_t room = it->second + gapAfter(segment + it->second);
  if (paragraphs > room) {
    maxParagraphs = uint16_t(std::min(room, kMaxBlock));
    return DosError::kInsufficientMemory;
  }
  it->second = std::max<uint32_t>(paragraphs, 1);
  return DosError::kNone;
}

}  // namespace vpc
