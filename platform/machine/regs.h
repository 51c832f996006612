/*
 * Holds 16-bit registers by value and reaches their byte halves through shifts and masks, so a
 * word and its two halves cannot disagree. The named byte accessors all go through hi, lo, setHi
 * and setLo.
 */
#pragma once
// The register block of a software interrupt: the general registers, the segment registers the
// services use, and the flags word (carry reports DOS and BIOS errors).
#include <cstdint>

namespace vpc {

enum CpuFlag : uint16_t {
  kCarryFlag = 0x0001,
  kZeroFlag = 0x0040,
  kInterruptFlag = 0x0200,
};

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, ds = 0, es = 0;
  uint16_t flags = 0;

  static constexpr uint8_t hi(uint16_t r) { return uint8_t(r >> 8); }
  static constexpr uint8_t lo(uint16_t r) { return uint8_t(r); }
  // The mask keeps the half that is not being written: with r = 0x1234, setHi(r, 0xAB) gives
  // 0xAB34 and setLo(r, 0xAB) gives 0x12AB.
  static constexpr void setHi(uint16_t& r, uint8_t v) { r = uint16_t((r & 0x00FF) | (v << 8)); }
  static constexpr void setLo(uint16_t& r, uint8_t v) { r = uint16_t((r & 0xFF00) | v); }

  uint8_t ah() const { return hi(ax); }
  uint8_t al() const { return lo(ax); }
  uint8_t bh() const { return hi(bx); }
  uint8_t bl() const { return lo(bx); }
  uint8_t ch() const { return hi(cx); }
  uint8_t cl() const { return lo(cx); }
  uint8_t dh() const { return hi(dx); }
  uint8_t dl() const { return lo(dx); }
  void setAh(uint8_t v) { setHi(ax, v); }
  void setAl(uint8_t v) { setLo(ax, v); }
  void setBh(uint8_t v) { setHi(bx, v); }
  void setBl(uint8_t v) { setLo(bx, v); }
  void setCh(uint8_t v) { setHi(cx, v); }
  void setCl(uint8_t v) { setLo(cx, v); }
  void setDh(uint8_t v) { setHi(dx, v); }
  void setDl(uint8_t v) { setLo(dx, v); }

  bool carry() const { return flags & kCarryFlag; }
  // Only the carry bit changes; the zero and interrupt flags keep their values.
  void setCarry(bool on) { flags = on ? uint16_t(flags | kCarryFlag) : uint16_t(flags & ~kCarryFlag); }

  friend bool operator==(const Regs&, const Regs&) = default;
};

}  // namespace vpc
