#pragma once
// The values that occur more than once in a long run of 64-bit values (stamps, record offsets),
// found in time linear in the run: a filter of four bytes a value marks the places values fall on
// twice, and only the few values on those places are sorted.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace mv {

// `valueAt(i, value)` gives the i-th of `count` values, or false when there is none at i.
// The repeated values come sorted, each once.
template <class ValueAt>
std::vector<uint64_t> RepeatedValues(size_t count, ValueAt valueAt) {
  const int bits = std::max(6, int(std::bit_width(std::max<size_t>(count, 1) * 16 - 1)));  // 16 places a value
  const int shift = 64 - bits;
  std::vector<uint64_t> once((size_t(1) << bits) / 64, 0), twice(once.size(), 0);
  auto place = [&](uint64_t value) { return size_t((value * 0x9E3779B97F4A7C15ull) >> shift); };
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!valueAt(i, value)) continue;
    const size_t p = place(value);
    const uint64_t bit = uint64_t(1) << (p % 64);
    (once[p / 64] & bit ? twice : once)[p / 64] |= bit;
  }
  std::vector<uint64_t> candidates;
  for (size_t i = 0; i < count; ++i)
    if (valueAt(i, value) && (twice[place(value) / 64] >> (place(value) % 64) & 1)) candidates.push_back(value);
  std::sort(candidates.begin(), candidates.end());
  std::vector<uint64_t> repeated;
  for (size_t i = 1; i < candidates.size(); ++i)
    if (candidates[i] == candidates[i - 1] && (repeated.empty() || repeated.back() != candidates[i]))
      repeated.push_back(candidates[i]);
  return repeated;
}

}  // namespace mv
