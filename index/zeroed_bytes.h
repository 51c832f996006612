#pragma once
// A growable run of bytes that reads as zeros where nothing was written, and whose pages cost
// memory only once touched: the in-memory copy of an index file is as large as the file, but a
// lookup reads a few dozen nodes of it. (A vector would clear, and so bring in, every page first.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

namespace mv {

class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  ~ZeroedBytes() { std::free(data_); }
  ZeroedBytes(const ZeroedBytes&) = delete;
  ZeroedBytes& operator=(const ZeroedBytes&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  operator std::span<uint8_t>() { return {data_, size_}; }

  // Grows to `n` bytes (never shrinks), the new ones zero. The first block comes zeroed from the
  // allocator (calloc: untouched pages for large sizes, which a clear would have touched); room
  // grows by half again at least, in place where the allocator can (a large block is remapped,
  // not copied), and what it adds is cleared only as the size reaches it.
  void resize(size_t n) {
    if (n <= size_) return;
    if (n > capacity_) {
      const size_t room = std::max(n, capacity_ + capacity_ / 2);
      auto* grown = static_cast<uint8_t*>(data_ ? std::realloc(data_, room) : std::calloc(room, 1));
      if (!grown) throw std::bad_alloc();
      if (!data_) zeroUpTo_ = room;
      data_ = grown;
      capacity_ = room;
    }
    if (n > zeroUpTo_) {
      std::memset(data_ + zeroUpTo_, 0, n - zeroUpTo_);
      zeroUpTo_ = n;
    }
    size_ = n;
  }
  void clear() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = zeroUpTo_ = 0;
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  size_t zeroUpTo_ = 0;  // the bytes past the size and below this are zero
};

}  // namespace mv
