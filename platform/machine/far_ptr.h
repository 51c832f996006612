#pragma once
// A real-mode far address (segment:offset), as interrupt vectors hold them.
#include <cstdint>
#include <functional>

namespace vpc {

struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;

  constexpr uint32_t linear() const { return (uint32_t(seg) << 4) + off; }
  constexpr bool isNull() const { return seg == 0 && off == 0; }
  friend constexpr bool operator==(FarPtr a, FarPtr b) { return a.seg == b.seg && a.off == b.off; }
};

struct FarPtrHash {
  size_t operator()(FarPtr p) const { return (size_t(p.seg) << 16) | p.off; }
};

}  // namespace vpc
