/*
 * Pins the byte layout and the edge behaviour of ListField, which works directly on a byte vector
 * owned by the caller. The first 16 bytes hold header words, and the elements follow as text, each
 * ended by LF CR. The tests write through SetElement and then read both the elements and the raw
 * bytes, or plant raw bytes and header words and read them back through Element.
 */
#include "line/text/list_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv {
namespace {

// A list of width 5 and capacity 3: 16 + 3 x 6 = 34 bytes.
struct SmallList : ::testing::Test {
  // Filled with EEh so that a byte Clear fails to write shows up in the comparison with zeros.
  std::vector<uint8_t> storage = std::vector<uint8_t>(ListField::StorageSize(5, 3), 0xEE);
  ListField list{storage, 5, 3};
  void SetUp() override { list.Clear(); }
  std::string Area(size_t n) const {
    return std::string(storage.begin() + 16, storage.begin() + 16 + long(n));
  }
};

TEST_F(SmallList, ClearedListIsZeroWithCapacityWord) {
  EXPECT_EQ(storage.size(), 34u);
  std::vector<uint8_t> expected(34, 0);
  expected[12] = 3;
  EXPECT_EQ(storage, expected);
  EXPECT_EQ(list.Element(0), "");
  EXPECT_EQ(list.Element(1), "");
}

TEST_F(SmallList, WritingPastTheEndFillsWithEmptyElements) {
  EXPECT_EQ(list.SetElement(3, "abc"), ListStatus::kDone);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.UsedBytes(), 9);
  // Elements 1 and 2 are bare ends of 2 bytes each and element 3 takes 3 + 2, so 9 bytes are in
  // use and the tenth is still zero.
  EXPECT_EQ(Area(10), std::string("\n\r\n\rabc\n\r\0", 10));
  EXPECT_EQ(list.Element(1), "");
  EXPECT_EQ(list.Element(3), "abc");
  EXPECT_EQ(list.Element(4), "");
  EXPECT_EQ(list.Element(99), "");

  EXPECT_EQ(list.SetElement(0, "first"), ListStatus::kDone) << "element 0 means element 1";
  EXPECT_EQ(list.Element(0), "first");
  EXPECT_EQ(list.Element(1), "first");
  EXPECT_EQ(list.Element(3), "abc");
  EXPECT_EQ(list.Header(ListField::kCapacityOffset), 3);
}

TEST_F(SmallList, ReplacingShorterLeavesNoStaleBytes) {
  list.SetElement(1, "longer");  // cut to the width
  EXPECT_EQ(list.Element(1), "longe");
  list.SetElement(2, "b");
  list.SetElement(1, "a");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.UsedBytes(), 6);
  // Element 2 moves down from offset 7 to 3 when element 1 shrinks, and the bytes it leaves behind
  // are zeroed.
  EXPECT_EQ(Area(18), std::string("a\n\rb\n\r", 6) + std::string(12, '\0'));
}

TEST_F(SmallList, BeyondCapacityOrStorageIsRefusedOrCut) {
  EXPECT_EQ(list.SetElement(4, "x"), ListStatus::kNoRoom);
  EXPECT_EQ(list.Count(), 0);
  // Three full elements need 3 x 7 bytes, the storage holds 18: the last one gives way.
  EXPECT_EQ(list.SetElement(1, "11111"), ListStatus::kDone);
  EXPECT_EQ(list.SetElement(2, "22222"), ListStatus::kDone);
  // Two elements use 14 of the 18 bytes. The 4 left hold two characters and the element end.
  EXPECT_EQ(list.SetElement(3, "33333"), ListStatus::kCut);
  EXPECT_EQ(list.Element(3), "33");
  EXPECT_EQ(list.UsedBytes(), 18);
  EXPECT_EQ(list.Element(1), "11111");
}

TEST_F(SmallList, ReadsAWordSplitAndRewritesIt) {
  // dos, an empty word and games, as a word split leaves them: last element NUL, second NUL.
  std::string split("dos\n\r\n\rgam\0\0", 12);
  std::copy(split.begin(), split.end(), storage.begin() + 16);
  // The texts and ends make 10 bytes, and the first NUL is counted as the eleventh.
  list.SetHeader(ListField::kUsedBytesOffset, 11);
  list.SetHeader(ListField::kCountOffset, 3);
  EXPECT_EQ(list.Element(1), "dos");
  EXPECT_EQ(list.Element(2), "");
  EXPECT_EQ(list.Element(3), "gam");
  EXPECT_EQ(list.Element(4), "");

  list.SetElement(2, "x\n\ry");  // an element end inside a text would shift every later element
  EXPECT_EQ(list.Element(2), "x");
  EXPECT_EQ(list.Element(3), "gam");
  EXPECT_EQ(list.Count(), 3);
}

TEST(ListFieldBadHeader, CountsAndLengthsBeyondTheStorageStayInside) {
  std::vector<uint8_t> storage(ListField::StorageSize(4, 2), 'z');
  ListField list(storage, 4, 2);
  list.SetHeader(ListField::kUsedBytesOffset, 0xFFFF);
  list.SetHeader(ListField::kCountOffset, 0xFFFF);
  // No element end exists in the area, so the width of 4 ends the text.
  EXPECT_EQ(list.Element(1), "zzzz");
  EXPECT_EQ(list.Element(500), "");
  EXPECT_EQ(list.SetElement(2, "ok"), ListStatus::kDone);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Element(2), "ok");

  // Three bytes cannot hold even the 16-byte header.
  std::vector<uint8_t> tiny(3, 0);
  ListField broken(tiny, 4, 2);
  EXPECT_EQ(broken.Element(1), "");
  EXPECT_EQ(broken.SetElement(1, "a"), ListStatus::kNoRoom);
}

}  // namespace
}  // namespace mv
