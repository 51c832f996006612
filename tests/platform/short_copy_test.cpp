#include "platform/machine/short_copy.h"

#include <gtest/gtest.h>

#include <array>

namespace vpc {
namespace {

// Every length through the piece boundaries and past the general copy's: exactly n bytes, in
// place, and nothing on either side touched.
TEST(CopyShortTest, CopiesExactlyTheBytesAskedFor) {
  std::array<unsigned char, 300> from{};
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<unsigned char>(i * 7 + 1);
  for (size_t n = 0; n <= 200; ++n) {
    std::array<unsigned char, 300> to;
    to.fill(0xEE);
    CopyShort(to.data() + 8, from.data() + 3, n);
    for (size_t i = 0; i < to.size(); ++i) {
      const bool inside = i >= 8 && i < 8 + n;
      ASSERT_EQ(to[i], inside ? from[i - 8 + 3] : 0xEE) << "n " << n << ", byte " << i;
    }
  }
}

}  // namespace
}  // namespace vpc
