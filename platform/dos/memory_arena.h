#pragma once
// Conventional memory handed out in paragraphs (16 bytes), first fit, as DOS function 48h does.
// The arena's bookkeeping lives here, not in machine memory, so a program that writes past its
// block cannot corrupt it.
#include <cstdint>
#include <map>

#include "platform/dos/dos_error.h"

namespace vpc {

class MemoryArena {
 public:
  // Blocks come from segments [first, end).
  MemoryArena(uint16_t firstSegment, uint32_t endSegment);

  // On failure (no memory), `largest` is the largest free block in paragraphs.
  DosError allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
  DosError free(uint16_t segment);
  // Grows in place into free space that follows, or shrinks. On failure, `maxParagraphs` is the
  // largest size the block could have.
  DosError resize(uint16_t segment, uint16_t paragraphs, uint16_t& maxParagraphs);

  uint16_t largestFree() const;
  bool isBlock(uint16_t segment) const { return blocks_.count(segment) != 0; }
  uint16_t blockSize(uint16_t segment) const;

 private:
  // The free paragraphs from `at` up to the next block or the end.
  uint32_t gapAfter(uint32_t at) const;

  uint32_t first_;
  uint32_t end_;
  std::map<uint32_t, uint32_t> blocks_;  // allocated: segment -> paragraphs
};

}  // namespace vpc
