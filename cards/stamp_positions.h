#pragma once
// Where each card stamp of an open card file stands: the stamp (as CardStamp::Key()) to the
// index of the first work-file entry that has it. One flat array with open addressing, kept at
// most half full, so a look-up costs one probe into memory in the usual case: stepping through
// an index finds every card's entry this way.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv {

class StampPositions {
 public:
  void clear();
  void reserve(size_t stamps);
  // Notes `index` for `key`, unless the key is there already (its first entry stays): false then.
  bool emplace(uint64_t key, uint32_t index);
  // The index noted for `key`; false when there is none.
  bool find(uint64_t key, uint32_t& index) const;
  size_t size() const { return count_; }
  // No key was noted twice: an entry found to have a stamp is then the one find() gives for it.
  bool unique() const { return !repeated_; }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t index = 0;
    bool used = false;
  };
  size_t Home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  void Rehash(size_t capacity);

  std::vector<Slot> slots_;
  size_t count_ = 0;
  unsigned shift_ = 64;
  bool repeated_ = false;
};

}  // namespace mv
