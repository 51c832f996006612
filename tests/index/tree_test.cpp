// The tree of one index file, checked as whole files.
#include "index/index_tree.h"

#include "index_fixture.h"

namespace mv {
namespace {

constexpr uint8_t kLen = 12;  // node length 51

class TreeTest : public IndexFixture {
 protected:
  // Writes the header and nothing else, so a test begins with an empty tree in a 51-byte file. The
  // header must be filled in before WriteHeader stores it.
  void SetUp() override {
    DosIo& d = store->dos();
    buffer = DosBlock(d, 128);
    ASSERT_EQ(d.CreateNew("C:\\T.IX", kDosAttrNormal, handle), kDosDone);
    file = std::make_unique<IndexFile>(d, buffer, handle, kLen);
    file->header() = IndexFile::NewHeader("filename", kLen);
    ASSERT_TRUE(file->WriteHeader());
  }
  // Undoes SetUp backwards: the IndexFile was built on the handle and the buffer, so it goes
  // before either is given up.
  void TearDown() override {
    file.reset();
    store->dos().Close(handle);
    buffer.Release();
  }

  uint32_t Add(const std::string& key, uint8_t stamp) {
    uint32_t node = 0;
    StampBytes s{stamp};
    EXPECT_EQ(file->ReadHeader(), TreeStatus::kDone);
    EXPECT_EQ(Insert(*file, key, s, node), TreeStatus::kDone) << key;
    EXPECT_EQ(file->current, node);
    return node;
  }
  void Drop(uint32_t node) {
    ASSERT_EQ(file->ReadHeader(), TreeStatus::kDone);
    ASSERT_EQ(Remove(*file, node), TreeStatus::kDone);
    ASSERT_TRUE(file->WriteHeader());
  }
  // Keys in key order, walking forward from the first entry (and back from the last).
  std::vector<std::string> Forward(bool skip = false) {
    std::vector<std::string> keys;
    EXPECT_EQ(file->ReadHeader(), TreeStatus::kDone);
    uint32_t at = 0;
    FirstEntry(*file, at);
    while (at != 0) {
      IndexNode n;
      EXPECT_TRUE(file->Read(at, n));
      keys.push_back(n.key + char('0' + n.stamp[0]));
      EXPECT_EQ(StepForward(*file, at, skip, at), TreeStatus::kDone);
    }
    return keys;
  }
  std::vector<std::string> Backward(bool skip = false) {
    std::vector<std::string> keys;
    EXPECT_EQ(file->ReadHeader(), TreeStatus::kDone);
    uint32_t at = 0;
    LastEntry(*file, skip, at);
    while (at != 0) {
      IndexNode n;
      EXPECT_TRUE(file->Read(at, n));
      keys.insert(keys.begin(), n.key + char('0' + n.stamp[0]));
      EXPECT_EQ(StepBack(*file, at, skip, at), TreeStatus::kDone);
    }
    return keys;
  }
  Bytes Image() { return ReadHostFile(dir / "t.ix"); }
  static Bytes Expected(uint32_t root, uint32_t freeHead, uint32_t count, const std::vector<NodeImage>& nodes) {
    Bytes b = HeaderImage("filename", kLen, root, uint32_t(51 + 51 * nodes.size()), freeHead, count);
    for (const NodeImage& n : nodes) Append(b, kLen, n);
    return b;
  }

  DosBlock buffer;
  uint16_t handle = kDosClosedHandle;
  std::unique_ptr<IndexFile> file;
};

TEST_F(TreeTest, NewFileIsTheBareHeaderAndNodesFollowAt51And102) {
  EXPECT_EQ(Image(), HeaderImage("filename", kLen, 0, 51, 0, 0));
  EXPECT_EQ(Image().size(), 51u);
  EXPECT_EQ(Add("B", 1), 51u);
  EXPECT_EQ(Add("A", 2), 102u);
  EXPECT_EQ(Image(), Expected(51, 0, 2, {{0, 102, 0, 0, 1, 0, 0, 1, "B"}, {51, 0, 0, 0, 0, 0, 0, 2, "A"}}));
}

TEST_F(TreeTest, AscendingKeysRotateTheRootOnce) {
  Add("1", 1);
  Add("2", 2);
  Add("3", 3);
  // 2 at 102 is the root with 1 (51) on its left and 3 (153) on its right.
  EXPECT_EQ(Image(), Expected(102, 0, 3,
                              {{102, 0, 0, 0, 0, 0, 0, 1, "1"},
                               {0, 51, 153, 0, 1, 1, 0, 2, "2"},
                               {102, 0, 0, 0, 0, 0, 0, 3, "3"}}));
}

// With 3 and 1 in place, adding 2 gives the root 3 a left height of 2 against 0. One turn to the
// right lifts 1 and hands its right child 2 over to 3, which keeps the key order.
TEST_F(TreeTest, ZigZagGetsOneSingleRotationAndStaysUnbalanced) {
  Add("3", 3);
  Add("1", 1);
  Add("2", 2);
  // Root 1 (102) with right child 3 (51), whose left child is 2 (153); root heights 0 and 2.
  EXPECT_EQ(Image(), Expected(102, 0, 3,
                              {{102, 153, 0, 0, 1, 0, 0, 3, "3"},
                               {0, 0, 51, 0, 0, 2, 0, 1, "1"},
                               {51, 0, 0, 0, 0, 0, 0, 2, "2"}}));
  EXPECT_EQ(Forward(), (std::vector<std::string>{"11", "22", "33"}));
}

// A new duplicate goes in directly behind the tree node: the chain is 51, 102 after the second key
// and 51, 153, 102 after the third.
TEST_F(TreeTest, DuplicatesChainNewestFirstWithTheirCounts) {
  Add("K", 1);  // A
  Add("K", 2);  // B
  Add("K", 3);  // C
  EXPECT_EQ(Image(), Expected(51, 0, 3,
                              {{0, 0, 0, 153, 0, 0, 2, 1, "K"},
                               {153, 0, 0, 0, 0, 0, 0, 2, "K"},
                               {51, 0, 0, 102, 0, 0, 1, 3, "K"}}));
  EXPECT_EQ(Forward(), (std::vector<std::string>{"K1", "K3", "K2"}));
  EXPECT_EQ(Backward(), (std::vector<std::string>{"K1", "K3", "K2"}));
  EXPECT_EQ(Forward(true), (std::vector<std::string>{"K1"}));
  // Removing the chain's last node clears the count of the node before it.
  Drop(102);
  // The freed 102 keeps its key and stamp. The count in 51 stays at 2, so after a removal a count
  // need not equal the number of duplicates left.
  EXPECT_EQ(Image(), Expected(51, 102, 2,
                              {{0, 0, 0, 153, 0, 0, 2, 1, "K"},
                               {0, 0, 0, 0, 0, 0, 0, 2, "K"},
                               {51, 0, 0, 0, 0, 0, 0, 3, "K"}}));
}

// Going forward, a chain's end leads to the right subtree, as M4 to T3. Going back, a tree node is
// entered at its chain's end, as T3 to M4 and M1 to C6.
TEST_F(TreeTest, ChainsStepIntoTheRightSubtreeAndBackIntoTheChain) {
  Add("M", 1);
  Add("C", 2);
  Add("T", 3);
  Add("M", 4);
  Add("M", 5);
  Add("C", 6);
  Add("A", 7);
  const std::vector<std::string> order{"A7", "C2", "C6", "M1", "M5", "M4", "T3"};
  EXPECT_EQ(Forward(), order);
  EXPECT_EQ(Backward(), order);
  EXPECT_EQ(Forward(true), (std::vector<std::string>{"A7", "C2", "M1", "T3"}));
  EXPECT_EQ(Backward(true), (std::vector<std::string>{"A7", "C2", "M1", "T3"}));
}

// The key stays in the tree, so a duplicate can stand in without a height change or rotation. The
// children and the parent links have to follow it.
TEST_F(TreeTest, RemovingAChainedTreeNodeKeepsShapeAndHeights) {
  uint32_t m = Add("M", 1);
  Add("C", 2);
  Add("T", 3);
  Add("M", 4);        // 204
  Add("M", 5);        // 255, the newest duplicate
  Drop(m);
  // 255 takes 51's place as the root; 51 is freed with its other bytes kept.
  EXPECT_EQ(Image(), Expected(255, 51, 4,
                              {{0, 102, 153, 255, 1, 1, 2, 1, "M"},
                               {255, 0, 0, 0, 0, 0, 0, 2, "C"},
                               {255, 0, 0, 0, 0, 0, 0, 3, "T"},
                               {255, 0, 0, 0, 0, 0, 0, 4, "M"},
                               {0, 102, 153, 204, 1, 1, 1, 5, "M"}}));
  EXPECT_EQ(Forward(), (std::vector<std::string>{"C2", "M5", "M4", "T3"}));
}

TEST_F(TreeTest, RemovingARootWithTwoChildrenHangsTheLeftUnderTheLeftmost) {
  uint32_t four = Add("4", 4);
  Add("2", 2);  // 102
  Add("6", 6);  // 153
  Add("5", 5);  // 204
  Drop(four);
  // 6 is the root; 2 hangs under 5, the leftmost of 6's subtree; heights recomputed on that path.
  EXPECT_EQ(Image(), Expected(153, 51, 3,
                              {{0, 102, 153, 0, 1, 2, 0, 4, "4"},
                               {204, 0, 0, 0, 0, 0, 0, 2, "2"},
                               {0, 204, 0, 0, 2, 0, 0, 6, "6"},
                               {153, 102, 0, 0, 1, 0, 0, 5, "5"}}));
  EXPECT_EQ(Forward(), (std::vector<std::string>{"22", "55", "66"}));
}

// The positions are 51, 102 and 153. Freeing a, c, b makes the free list b, c, a, which the adds
// use up from the front; W finds it empty and goes to the old end, 204.
TEST_F(TreeTest, FreedNodesAreReusedNewestFirstAndTheFileNeverShrinks) {
  uint32_t a = Add("A", 1), b = Add("B", 2), c = Add("C", 3);
  Drop(a);
  Drop(c);
  Drop(b);
  Bytes empty = Image();
  ASSERT_EQ(empty.size(), 51u + 3 * 51);
  EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 51), HeaderImage("filename", kLen, 0, 204, b, 0));
  EXPECT_EQ(Add("Z", 9), b);  // the most recently freed
  EXPECT_EQ(Add("Y", 8), c);
  EXPECT_EQ(Add("X", 7), a);
  EXPECT_EQ(Add("W", 6), 204u);
  EXPECT_EQ(Forward(), (std::vector<std::string>{"W6", "X7", "Y8", "Z9"}));
}

}  // namespace
}  // namespace mv
