#include "line/text/find_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "line/text/text_buffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mv {

namespace {

// A-Z and a-z as one; every other byte as itself.
constexpr std::array<uint8_t, 256> kFolded = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return t;
}();

struct Exact {
  static constexpr bool kFolds = false;
  uint8_t operator()(char c) const { return uint8_t(c); }
};
struct Folded {
  static constexpr bool kFolds = true;
  uint8_t operator()(char c) const { return kFolded[uint8_t(c)]; }
};

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// The bytes of `word` that equal `b`, as the top bit of each such byte.
inline uint64_t bytesEqual(uint64_t word, uint8_t b) {
  const uint64_t x = word ^ (kEveryByte * b);
  const uint64_t low7 = kEveryByte * 0x7F;
  return ~(((x & low7) + low7) | x | low7);
}

// The first column from `start` where the pattern begins and lies wholly within the text; 0 if none.
// The places where the pattern's first character stands are found eight bytes at a time; with
// letter case ignored, a letter is looked for with bit 5 set on both sides (A-Z and a-z only
// differ there, and no other byte becomes a letter so).
template <typename Fold>
std::size_t firstMatch(const char* text, std::size_t textLen, const char* pattern, std::size_t patternLen,
                       std::size_t start, Fold fold) {
  if (patternLen > textLen) return 0;
  const std::size_t last = textLen - patternLen;  // the last offset the pattern fits at
  const uint8_t first = fold(pattern[0]);
  const bool letter = Fold::kFolds && first >= 'A' && first <= 'Z';
  const uint8_t caseBit = letter ? 0x20 : 0;
  const uint8_t key = uint8_t(first | caseBit);
  auto restMatches = [&](std::size_t at) {
    std::size_t k = 1;
    while (k < patternLen && fold(text[at + k]) == fold(pattern[k])) ++k;
    return k == patternLen;
  };
  std::size_t at = start - 1;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 7 <= last; at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, text + at, sizeof word);
      for (uint64_t hits = bytesEqual(word | (kEveryByte * caseBit), key); hits != 0; hits &= hits - 1) {
        const std::size_t candidate = at + std::size_t(std::countr_zero(hits)) / 8;
        if (restMatches(candidate)) return candidate + 1;
      }
    }
  }
  for (; at <= last; ++at)
    if (uint8_t(uint8_t(text[at]) | caseBit) == key && restMatches(at)) return at + 1;
  return 0;
}

// How a character of the pattern is compared sixteen (or eight) places at a time: a byte with
// `bit` set equals `key`, as firstMatch compares its first character.
template <typename Fold>
void edgeKey(char c, Fold fold, uint8_t& bit, uint8_t& key) {
  const uint8_t f = fold(c);
  bit = Fold::kFolds && f >= 'A' && f <= 'Z' ? 0x20 : 0;
  key = uint8_t(f | bit);
}

#if defined(__SSE2__)
inline __m128i lanes(const uint8_t (&v)[16]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v)); }
struct WideKey {
  __m128i bit, key;
};
inline __m128i wideEqual(const char* at, const WideKey& k) {
  return _mm_cmpeq_epi8(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), k.bit), k.key);
}

// firstMatch sixteen places at a time, without measuring the text first: a place is a candidate
// when the pattern's first character stands there and its last one where it would end, and only
// candidates are compared in full. The blocks are looked at from the text's start, so that the
// first NUL ends the search wherever it stands; a candidate that runs into the NUL fails its
// compare, since the pattern holds none. Loads stay within the first kMaxChars bytes of the
// buffer: the last block is moved back to end there, and its places already looked at are left
// out. Buffers too short for one block go to firstMatch. `edges` are the finder's keys for the
// pattern's first and last characters.
template <typename Fold>
std::size_t firstMatchWide(std::span<const char> text, const char* pattern, std::size_t patternLen,
                           std::size_t start, Fold fold, const TextFinder::EdgeKeys& edges) {
  const char* t = text.data();
  const std::size_t size = std::min(text.size(), textbuf::kMaxChars);
  const std::size_t reach = patternLen - 1 + 16;  // the bytes one block's loads cover
  if (size < reach) return firstMatch(t, textbuf::length(text), pattern, patternLen, start, fold);
  const std::size_t lastBlock = size - reach;
  const WideKey head{lanes(edges.headBit), lanes(edges.headKey)}, tail{lanes(edges.tailBit), lanes(edges.tailKey)};
  const __m128i zero = _mm_setzero_si128();
  std::size_t from = start - 1;  // the first place still to look at
  for (std::size_t block = 0;; block = std::min(block + 16, lastBlock)) {
    const unsigned nul =
        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + block)), zero)));
    if (from < block + 16) {
      unsigned hits = unsigned(_mm_movemask_epi8(_mm_and_si128(wideEqual(t + block, head),
                                                               wideEqual(t + block + patternLen - 1, tail))));
      if (from > block) hits &= ~((1u << (from - block)) - 1);
      if (nul) hits &= (1u << std::countr_zero(nul)) - 1;
      for (; hits != 0; hits &= hits - 1) {
        const std::size_t candidate = block + std::size_t(std::countr_zero(hits));
        std::size_t k = 1;
        while (k + 1 < patternLen && fold(t[candidate + k]) == fold(pattern[k])) ++k;
        if (k + 1 >= patternLen) return candidate + 1;
      }
      from = block + 16;
    }
    if (nul || block == lastBlock) return 0;
  }
}
#endif

template <typename Fold>
std::size_t search(std::span<const char> text, const char* pattern, std::size_t patternLen, std::size_t start,
                   Fold fold, [[maybe_unused]] const TextFinder::EdgeKeys& edges) {
#if defined(__SSE2__)
  return firstMatchWide(text, pattern, patternLen, start, fold, edges);
#else
  return firstMatch(text.data(), textbuf::length(text), pattern, patternLen, start, fold);
#endif
}

}  // namespace

TextFinder::TextFinder(std::span<const char> pattern, uint8_t mode)
    : pattern_(pattern.data()), length_(textbuf::length(pattern)), exact_(mode == kFindExact) {
  if (length_ == 0) return;
  uint8_t bit[2] = {}, key[2] = {};
  for (int edge = 0; edge < 2; ++edge) {
    const char c = pattern_[edge == 0 ? 0 : length_ - 1];
    if (exact_) edgeKey(c, Exact{}, bit[edge], key[edge]);
    else edgeKey(c, Folded{}, bit[edge], key[edge]);
  }
  std::memset(edges_.headBit, bit[0], sizeof edges_.headBit);
  std::memset(edges_.headKey, key[0], sizeof edges_.headKey);
  std::memset(edges_.tailBit, bit[1], sizeof edges_.tailBit);
  std::memset(edges_.tailKey, key[1], sizeof edges_.tailKey);
}

void TextFinder::Find(std::span<const char> text, uint16_t startColumn, FindStatus& status, uint16_t& position) const {
  // The start column is taken as a signed byte: 128-255 are negative, 256 is 0.
  int start = int8_t(uint8_t(startColumn & 0xFF));
  if (start <= 0) {
    status = FindStatus::kBadStartColumn;
    return;
  }
  std::size_t col = 0;
  if (length_ == 0) {
    // An empty pattern still needs a character of the text at its column.
    col = std::size_t(start) <= textbuf::length(text) ? std::size_t(start) : 0;
  } else if (exact_) {
    col = search(text, pattern_, length_, std::size_t(start), Exact{}, edges_);
  } else {
    col = search(text, pattern_, length_, std::size_t(start), Folded{}, edges_);
  }
  status = col ? FindStatus::kFound : FindStatus::kNotFound;
  position = uint16_t(col);
}

void FindText(std::span<const char> text, uint16_t startColumn, std::span<const char> pattern,
              uint8_t mode, FindStatus& status, uint16_t& position) {
  TextFinder(pattern, mode).Find(text, startColumn, status, position);
}

}  // namespace mv
