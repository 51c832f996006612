// The whole-catalog check: a sound catalog passes, and each kind of damage is named.
#include <algorithm>
#include <functional>

#include "cards/card_recovery.h"
#include "cards/commit_log.h"
#include "index/catalog_check.h"
#include "index/index_repair.h"
#include "index/tree_check.h"
#include "index_fixture.h"

namespace mv {
namespace {

// Builds a small catalog on drive C: of the virtual PC, damages it, and compares the problems the
// whole-catalog check reports with the text expected for that damage. Damage comes by two paths:
// host-side edits of a closed file's bytes, or a change made through the card store without the
// index engine. BuildCatalog closes the catalog before it returns, so the bytes the tests then
// read and patch are complete. Some tests go on to run the index repair, or the log replay and
// recovery, and check the catalog again.
class CatalogCheckTest : public IndexFixture {
 protected:
  // Ten cards in three categories, one deleted again, closed in order.
  void BuildCatalog() {
    WriteDefinition("vol-idx.xdf", CatalogDefinition());
    CardFile file;
    ASSERT_EQ(Open(file), IndexStatus::kDone);
    // i = 0, 3, 6 and 9 go under UTL and the other six under GAM. With F4.ZIP (a GAM card) deleted
    // below, five GAM and four UTL cards remain, so the category index has duplicates of both
    // keys.
    for (int i = 0; i < 10; ++i)
      ASSERT_EQ(Add(file, "F" + std::to_string(i) + ".ZIP", i % 3 ? "GAM" : "UTL"), IndexStatus::kDone);
    IndexStatus s = IndexStatus::kDone;
    engine->RMS_LOOKUP_INDEX(0, file, "filename", "F4.ZIP", s);
    ASSERT_EQ(s, IndexStatus::kDone);
    // The delete works from the card in the buffer, including its node fields such as
    // filename_IDX, so the card the lookup found must be read in first.
    ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
    std::string message;
    // Nine cards stay, and the index files keep a freed node that the free list case needs. The
    // later cards move down one number: card 5 is F5.ZIP and card 6 is F6.ZIP.
    engine->RMS_DELETE_INDEX(file, s, message);
    ASSERT_EQ(s, IndexStatus::kDone);
    ASSERT_EQ(Close(file), IndexStatus::kDone);
  }
  CatalogCheck Check() { return CheckCatalog(store->dos(), "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master); }
  // Changes the card file through the store alone, as no program of the catalog would.
  void BehindTheIndexes(const std::function<void(CardFile&)>& change) {
    CardFile file;
    // Opens the card file by itself, with no index file, so whatever `change` does cannot reach
    // the indexes. Card 3, which is F2.ZIP under GAM, is read into the layout first; `change`
    // edits that buffer and writes it back, or deletes the card.
    ASSERT_EQ(store->OpenCardFile(file, "C:\\VOL-IDX.CRD", master, kOpenExisting), OpenStatus::kDone);
    store->MoveToCard(file, kMoveToNumber, 3);
    ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
    change(file);
    // A normal close leaves no work file or unfinished index area behind, so the check has just
    // the change itself to report.
    ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  }
  static std::string Problems(const CatalogCheck& c) {
    std::string all;
    for (const std::string& p : c.problems) all += p + "\n";
    return all;
  }
};

TEST_F(CatalogCheckTest, ASoundCatalogIsWhole) {
  BuildCatalog();
  CatalogCheck c = Check();
  EXPECT_TRUE(c.ok()) << Problems(c);
  EXPECT_EQ(c.cards, 9u);
  // An assert, not an expect: the lines below index into `keys`, in the order of the definition,
  // file name first and category second.
  ASSERT_EQ(c.keys.size(), 2u);
  EXPECT_EQ(c.keys[0].name, "filename");
  EXPECT_EQ(c.keys[0].entries, 9u);
  EXPECT_EQ(c.keys[1].entries, 9u);
  EXPECT_NE(DescribeCatalogCheck(c, "C:\\VOL-IDX.CRD").find("whole, 9 cards; filename 9 entries"), std::string::npos);
}

TEST_F(CatalogCheckTest, EachDamageIsNamed) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* named;
    // False for damage that lies in the card file itself. The repair must then report failure, and
    // the catalog must still fail its check afterwards.
    bool indexSide = true;  // the index repair makes it whole again
  };
  const std::vector<Case> cases = {
      {"a card names another card's node",
       [this] {
         BehindTheIndexes([&](CardFile& f) {
           // Node 51 is the first one after the 51-byte header and belongs to the first card,
           // while card 3 has a node of its own further on.
           f.layout->SetLong("filename_IDX", 51);
           store->WriteCard(f);
         });
       },
       "index filename (C:\\VOL-IDX.X01): card 3 names node 51 but its node is"},
      {"a card's key changed behind the index",
       [this] {
         BehindTheIndexes([&](CardFile& f) {
           f.layout->SetText("catagory", "ZZZ");
           store->WriteCard(f);
         });
       },
       "index catagory (C:\\VOL-IDX.X02): card 3 is filed under another key"},
      {"a card deleted behind the index",
       [this] { BehindTheIndexes([&](CardFile& f) { store->DeleteCard(f); }); },
       "index filename (C:\\VOL-IDX.X01): 1 nodes name no card of the file"},
      {"a node's height bytes",
       [this] {
         Bytes x01 = ReadHostFile(dir / "vol-idx.x01");
         // The exclusive or changes the low height byte whatever its value was, so the case does
         // not depend on the shape of the tree.
         x01[IndexHeader::kSize + IndexNode::kLeftHeightAt] ^= 7;
         WriteHostFile(dir / "vol-idx.x01", x01);
       },
       "index filename (C:\\VOL-IDX.X01): node 51 heights"},
      {"an index file cut short",
       [this] {
         Bytes x02 = ReadHostFile(dir / "vol-idx.x02");
         if (!x02.empty()) x02.pop_back();
         WriteHostFile(dir / "vol-idx.x02", x02);
       },
       "but file size"},
      {"an index file missing", [this] { fs::remove(dir / "vol-idx.x02"); },
       "index catagory (C:\\VOL-IDX.X02): cannot be read (DOS error 2)"},
      {"two entries share a record",
       [this] {
         Bytes crd = ReadHostFile(dir / "vol-idx.crd");
         // The card file keeps the offset of its index area at byte 4, low byte first. Copying the
         // first four bytes of entry 1 over those of entry 2 makes both entries point at one
         // record and leaves the second entry's stamp as it was.
         uint32_t indexOffset = GetLe32(crd, 4);
         std::copy_n(crd.begin() + indexOffset, 4, crd.begin() + indexOffset + kIndexEntrySize);
         WriteHostFile(dir / "vol-idx.crd", crd);
       },
       "card 2 shares its record with an earlier card", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory; files left from the last case would mix with the new catalog
    // and change the card numbers and node offsets the expected texts name.
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    BuildCatalog();
    c.damage();
    CatalogCheck check = Check();
    EXPECT_FALSE(check.ok());
    // Looks for a part of the text, since one damage may be reported in several lines and the rest
    // of a line may hold offsets.
    EXPECT_NE(Problems(check).find(c.named), std::string::npos) << Problems(check);
    // The indexes are brought in line with the cards; a damaged card file is left to cardfix.
    IndexRepair repair = RepairIndexes(store->dos(), "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master);
    EXPECT_EQ(repair.ok, c.indexSide);
    EXPECT_EQ(Check().ok(), c.indexSide) << Problems(Check());
    if (c.indexSide) {
      // Deleting card 3 behind the index leaves eight cards, so the repaired category index has
      // eight entries; the other repairable cases keep all nine. The std::string makes this
      // compare the characters, not the pointers.
      EXPECT_EQ(Check().keys[1].entries, c.what == std::string("a card deleted behind the index") ? 8u : 9u);
    }
  }
}

TEST_F(CatalogCheckTest, AStoppedProgramsCatalogIsWholeAgainAfterRecovery) {
  BuildCatalog();
  {
    // A second store and engine play the program that stops. They go out of scope without
    // RMS_CLOSE_CARDFILE, so the card added here is committed but the card file is never closed in
    // order.
    CardStore stoppedStore(machine);
    IndexEngine stopped(stoppedStore);
    CardFile file;
    IndexStatus s = IndexStatus::kDone;
    stopped.OPEN_INDEXED_CARDFILE(kOpenExisting, file, "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master, s);
    ASSERT_EQ(s, IndexStatus::kDone);
    FillMaster(master, "LATE.ZIP", "UTL");
    std::string message;
    stopped.RMS_ADD_ITEM(file, s, message);
    ASSERT_EQ(s, IndexStatus::kDone);
  }
  // The engine uses the store and the store uses DOS, so they are taken down in that order before
  // DOS is replaced, then built again on the new one.
  engine.reset();
  store.reset();
  StartBareDos();  // the program is gone, and its handles with it
  store = std::make_unique<CardStore>(machine);
  engine = std::make_unique<IndexEngine>(*store);

  std::string before = Problems(Check());
  // Ten cards: the nine of the built catalog and LATE.ZIP, whose add is also the single commit the
  // log holds.
  EXPECT_NE(before.find("index area of 10 cards is missing or cut short"), std::string::npos) << before;
  EXPECT_NE(before.find("work file ~LW~1 beside it"), std::string::npos) << before;
  EXPECT_NE(before.find("commit log VOL-IDX.~LG beside it holds 1 commits"), std::string::npos) << before;
  // As cardfix does: the log first, then the index area.
  uint32_t replayed = 0;
  ASSERT_EQ(ReplayCommitLog(store->dos(), "C:\\VOL-IDX.CRD", replayed), ReplayStatus::kApplied);
  ASSERT_EQ(RecoverCardFile(store->dos(), "C:\\VOL-IDX.CRD").status, RecoveryStatus::kRecovered);
  CatalogCheck after = Check();
  EXPECT_TRUE(after.ok()) << Problems(after);
  EXPECT_EQ(after.keys[0].entries, 10u);
}

TEST_F(CatalogCheckTest, AProgramKilledRightAfterItsFirstOpenLeavesNothingLost) {
  // The card file written whole, its work file still beside it, an index file not made yet.
  BuildCatalog();
  Bytes crd = ReadHostFile(dir / "vol-idx.crd");
  // The work file is a copy of the card file's index area, which runs from the offset stored at
  // byte 4 to the end of the file.
  WriteHostFile(dir / "~lw~1", Bytes(crd.begin() + GetLe32(crd, 4), crd.end()));
  fs::remove(dir / "vol-idx.x02");
  CatalogCheck before = Check();
  EXPECT_FALSE(before.ok());
  // The leftover work file beside a whole card file is a note, not a problem; the check fails
  // because of the missing index file.
  ASSERT_EQ(before.notes.size(), 1u);
  EXPECT_NE(before.notes[0].find("work file ~LW~1 beside it"), std::string::npos);
  IndexRepair repair = RepairIndexes(store->dos(), "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master);
  EXPECT_TRUE(repair.ok) << Problems(Check());
  // The repair makes the missing category index anew from the cards, one entry for each of the
  // nine.
  EXPECT_EQ(Check().keys.at(1).entries, 9u);
}

// Each fault of a tree is named, with the node where it shows, however the check reads the file.
// The filename keys of the fixture are short; the first case lengthens two so that they tie on
// their first eight bytes and only the ninth puts them out of order.
TEST_F(CatalogCheckTest, EachFaultOfATreeIsNamedAtItsNode) {
  struct Tree {
    Bytes image;
    IndexHeader header;
    std::vector<VerifiedEntry> entries;  // in key order
    // Decodes from the image in memory, so a case must take the links it needs before it
    // overwrites them.
    IndexNode Node(uint32_t at) const {
      IndexNode n;
      EXPECT_TRUE(IndexNode::Decode(std::span<const uint8_t>(image).subspan(at), header.keyLength, n));
      return n;
    }
  };
  auto read = [&](const char* name, uint8_t keyLength) {
    Tree t;
    t.image = ReadHostFile(dir / name);
    // The tree must check without a fault before damage is done; its header and the entries in key
    // order then supply the offsets the cases patch and name.
    IndexTreeCheck check(t.image, keyLength);
    EXPECT_EQ(check.Check(), "");
    t.header = check.header();
    t.entries = check.InOrder();
    return t;
  };
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
  };
  auto putKey = [](Bytes& b, uint32_t node, const std::string& key) {
    // Clears the key's bytes first, so nothing of a longer old key is left after a shorter new
    // one.
    std::fill_n(b.begin() + node + IndexNode::kKeyAt, 13, 0);
    std::copy(key.begin(), key.end(), b.begin() + node + IndexNode::kKeyAt);
  };
  struct Case {
    const char* what;
    const char* file;
    std::function<std::string(Tree&)> damage;  // gives the problem expected
  };
  const std::string names = "index filename (C:\\VOL-IDX.X01): ", categories = "index catagory (C:\\VOL-IDX.X02): ";
  const std::vector<Case> cases = {
      {"keys out of order after a tie of eight bytes", "vol-idx.x01",
       [&](Tree& t) {
         // entries[3] is F3.ZIP and entries[4] is F5.ZIP, as F4.ZIP is gone. The new keys share
         // "F3.ZIP00" and differ at the ninth byte, B before A. Both still sort between F2.ZIP and
         // F6.ZIP, so the fault shows between these two, at the later one.
         putKey(t.image, t.entries[3].offset, "F3.ZIP00B");
         putKey(t.image, t.entries[4].offset, "F3.ZIP00A");
         return names + "node " + std::to_string(t.entries[4].offset) + " out of search order";
       }},
      {"a child names another parent", "vol-idx.x01",
       [&](Tree& t) {
         const IndexNode root = t.Node(t.header.root);
         // The root still links to its left child, but the child's up link now names its sibling.
         put32(t.image, root.left + IndexNode::kUpAt, root.right);
         return names + "child of " + std::to_string(t.header.root) + " names another parent";
       }},
      {"one child on both sides", "vol-idx.x01",
       [&](Tree& t) {
         const IndexNode root = t.Node(t.header.root);
         put32(t.image, t.header.root + IndexNode::kRightAt, root.left);
         return names + "node " + std::to_string(root.left) + " reached twice";
       }},
      {"a node's length byte", "vol-idx.x01",
       [&](Tree& t) {
         const IndexNode root = t.Node(t.header.root);
         t.image.at(root.right) = 50;
         return names + "node " + std::to_string(root.right) + " length bytes";
       }},
      {"a free list that loops", "vol-idx.x01",
       [&](Tree& t) {
         // A free node's up link leads to the next free node; pointing the head at itself makes
         // the shortest loop.
         put32(t.image, t.header.freeHead + IndexNode::kUpAt, t.header.freeHead);
         return names + "free list reaches node " + std::to_string(t.header.freeHead) + " twice or live";
       }},
      {"a node count one too high", "vol-idx.x01",
       [&](Tree& t) {
         put32(t.image, IndexHeader::kCountAt, t.header.nodeCount + 1);
         return names + "node count " + std::to_string(t.header.nodeCount + 1) + " but live 9";
       }},
      {"a chain node under another key", "vol-idx.x02",
       [&](Tree& t) {
         // GAM sorts before UTL, so entries[0] is the tree node for GAM and entries[1] the first
         // node on its chain of equal keys. A chain node must carry the key of its tree node, and
         // "GAN" breaks that.
         const uint32_t chained = t.entries[1].offset;  // the first duplicate of the first key
         putKey(t.image, chained, "GAN");
         return categories + "chain node " + std::to_string(chained) + " of " + std::to_string(t.entries[0].offset) +
                " is not a plain duplicate";
       }},
      {"a chain that leads back to its tree node", "vol-idx.x02",
       [&](Tree& t) {
         put32(t.image, t.entries[1].offset + IndexNode::kNextAt, t.entries[0].offset);
         return categories + "chain of " + std::to_string(t.entries[0].offset) + " loops";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    BuildCatalog();
    // The key lengths are those of the definition: 12 for the file name and 3 for the category.
    Tree tree = read(c.file, c.file == std::string("vol-idx.x01") ? 12 : 3);
    // The cases reach as far as entries[4].
    ASSERT_GE(tree.entries.size(), 5u);
    // Damages the image in memory and gives the expected line; nothing is on disk until the write
    // below.
    const std::string expected = c.damage(tree);
    WriteHostFile(dir / c.file, tree.image);
    const CatalogCheck check = Check();
    EXPECT_FALSE(check.ok());
    // The expected line must match a problem in full, node number included, but other problems may
    // stand beside it, as one broken link can show in several places.
    EXPECT_NE(std::find(check.problems.begin(), check.problems.end(), expected), check.problems.end())
        << "expected: " << expected << "\n" << Problems(check);
  }
}

// A stamp that two cards or two nodes carry is found however many stamps there are to compare.
TEST_F(CatalogCheckTest, RepeatedStampsAreNamed) {
  BuildCatalog();
  const Bytes crd = ReadHostFile(dir / "vol-idx.crd"), x01 = ReadHostFile(dir / "vol-idx.x01");
  {
    // The third card's entry takes the first card's stamp.
    Bytes damaged = crd;
    const uint32_t entries = GetLe32(crd, 4);
    // An index entry is a slot followed by the card's stamp, so the source skips one slot and the
    // target two whole entries and a slot.
    std::copy_n(crd.begin() + entries + kIndexSlotSize, CardStamp::kSize,
                damaged.begin() + entries + 2 * kIndexEntrySize + kIndexSlotSize);
    WriteHostFile(dir / "vol-idx.crd", damaged);
    const CatalogCheck check = Check();
    // Its nodes carry its own stamp, which no card has now.
    std::vector<std::string> expected{"C:\\VOL-IDX.CRD: card 3 has the stamp of an earlier card"};
    for (const char* index : {"index filename (C:\\VOL-IDX.X01): ", "index catagory (C:\\VOL-IDX.X02): "}) {
      expected.push_back(index + std::string("card 3 is not in the index"));
      expected.push_back(index + std::string("1 nodes name no card of the file"));
    }
    // Compares the full list, order included: the card file's problem first, then those of each
    // index in definition order.
    EXPECT_EQ(check.problems, expected);
    // Puts the sound card file back, so the second half meets damage in the file name index alone.
    WriteHostFile(dir / "vol-idx.crd", crd);
  }
  {
    // The sixth node in key order (the sixth card's) takes the third's stamp.
    IndexTreeCheck tree(x01, 12);
    ASSERT_EQ(tree.Check(), "");
    const std::vector<VerifiedEntry> entries = tree.InOrder();
    Bytes damaged = x01;
    // entries[2] is the node of card 3 and entries[5] that of card 6. Afterwards two nodes name
    // card 3 and none names card 6, which gives the two problems expected below; the category
    // index is untouched and adds none.
    std::copy(entries[2].stamp.begin(), entries[2].stamp.end(), damaged.begin() + entries[5].offset + IndexNode::kStampAt);
    WriteHostFile(dir / "vol-idx.x01", damaged);
    const CatalogCheck check = Check();
    const std::string says = "index filename (C:\\VOL-IDX.X01): ";
    EXPECT_EQ(check.problems, (std::vector<std::string>{says + "two nodes name one card (node " +
                                                            std::to_string(entries[5].offset) + ")",
                                                        says + "card 6 is not in the index"}));
  }
}

// Without a card file to give cards, each tree is still checked, against no cards.
TEST_F(CatalogCheckTest, TheTreesAreCheckedEvenWhenTheCardFileIsMissing) {
  BuildCatalog();
  fs::remove(dir / "vol-idx.crd");
  const CatalogCheck check = Check();
  // With no cards to match, all nine live nodes of each index are left without a card. The trees
  // themselves are sound, so no fault of structure is listed.
  EXPECT_EQ(check.problems, (std::vector<std::string>{"C:\\VOL-IDX.CRD: cannot be opened (DOS error 2)",
                                                      "index filename (C:\\VOL-IDX.X01): 9 nodes name no card of the file",
                                                      "index catagory (C:\\VOL-IDX.X02): 9 nodes name no card of the file"}));
}

}  // namespace
}  // namespace mv
