#pragma once
// A fixed-size byte queue between a host descriptor and the UART: bounded, so a slow side pushes
// back instead of losing bytes or growing without limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vpc {

class ByteRing {
 public:
  explicit ByteRing(size_t capacity) : buf_(capacity) {}

  size_t size() const { return size_; }
  size_t capacity() const { return buf_.size(); }
  size_t space() const { return buf_.size() - size_; }
  bool empty() const { return size_ == 0; }
  void clear() { head_ = size_ = 0; }

  // Callers check space() first.
  void push(uint8_t b) {
    size_t at = head_ + size_;
    if (at >= buf_.size()) at -= buf_.size();
    buf_[at] = b;
    ++size_;
  }
  void push(const uint8_t* p, size_t n) {
    size_t at = head_ + size_;
    if (at >= buf_.size()) at -= buf_.size();
    size_t first = std::min(n, buf_.size() - at);  // up to the end of the buffer, then from its start
    std::memcpy(buf_.data() + at, p, first);
    std::memcpy(buf_.data(), p + first, n - first);
    size_ += n;
  }
  uint8_t pop() {
    uint8_t b = buf_[head_];
    if (++head_ == buf_.size()) head_ = 0;
    --size_;
    return b;
  }

  // The oldest bytes that lie in one piece, for a single write(2).
  const uint8_t* frontChunk(size_t& n) const {
    n = size_ < buf_.size() - head_ ? size_ : buf_.size() - head_;
    return buf_.data() + head_;
  }
  void drop(size_t n) {
    head_ += n;
    if (head_ >= buf_.size()) head_ -= buf_.size();
    size_ -= n;
  }

 private:
  std::vector<uint8_t> buf_;
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace vpc
