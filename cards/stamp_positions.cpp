/*
 * Keeps the table a power of two in size and at most half full. Probing steps on from a key's home
 * slot until it meets the key or a free slot, and the half-full rule guarantees a free one.
 */
#include "cards/stamp_positions.h"

#include <bit>

namespace mv {

void StampPositions::clear() {
  slots_.clear();
  count_ = 0;
  shift_ = 64;
  repeated_ = false;
}

void StampPositions::reserve(size_t stamps) {
  if (2 * stamps > slots_.size()) Rehash(std::bit_ceil(2 * stamps));
}

void StampPositions::Rehash(size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity < 16 ? 16 : capacity, Slot{});
  // With 16 slots the shift is 60, so Home() keeps the top 4 bits and gives 0 to 15.
  shift_ = unsigned(64 - std::countr_zero(slots_.size()));
  count_ = 0;
  for (const Slot& s : old)
    if (s.used) emplace(s.key, s.index);
}

bool StampPositions::emplace(uint64_t key, uint32_t index) {
  // The ninth key in 16 slots makes 18 > 16 and doubles the table.
  if (2 * (count_ + 1) > slots_.size()) Rehash(slots_.empty() ? 16 : 2 * slots_.size());
  const size_t mask = slots_.size() - 1;
  for (size_t at = Home(key);; at = (at + 1) & mask) {
    Slot& s = slots_[at];
    if (s.used && s.key == key) {
      repeated_ = true;
      return false;
    }
    if (!s.used) {
      s = Slot{key, index, true};
      ++count_;
      return true;
    }
  }
}

bool StampPositions::find(uint64_t key, uint32_t& index) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t at = Home(key);; at = (at + 1) & mask) {
    const Slot& s = slots_[at];
    if (!s.used) return false;
    if (s.key == key) {
      index = s.index;
      return true;
    }
  }
}

}  // namespace mv
