#pragma once
// Copies of a few dozen bytes whose length is known only at run time (a text line, what one
// DOS read asks for): in sixteen-byte pieces, the last one ending at the end, where a general
// copy's set-up would cost more than the bytes themselves. Longer copies go to memcpy.
#include <cstddef>
#include <cstring>

namespace vpc {

inline void CopyShort(void* to, const void* from, size_t n) {
  auto* dst = static_cast<unsigned char*>(to);
  const auto* src = static_cast<const unsigned char*>(from);
  if (n > 128) {
    std::memcpy(dst, src, n);
  } else if (n >= 16) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
    if (i < n) std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

}  // namespace vpc
