// Two programs on one catalog, each on a virtual PC of its own over the same directory: one reads
// it through the index engine while the other adds cards and closes it. The reader keeps index
// bytes between calls, so what it kept must give way to what the other wrote.
#include "index_fixture.h"

namespace mv {
namespace {

std::string Name(const char* stem, int i) { return stem + std::to_string(100 + i) + ".ZIP"; }

class SharedCatalogTest : public IndexFixture {
 protected:
  SharedCatalogTest() { WriteDefinition("vol-idx.xdf", CatalogDefinition()); }

  // The other program.
  struct OtherPc {
    explicit OtherPc(const fs::path& dir) : dos(machine, DriveC(dir)) {}
    static vpc::DosConfig DriveC(const fs::path& dir) {
      vpc::DosConfig config;
      config.drives['C'] = vpc::DosDrive{dir.string(), false};
      config.lockWaitMillis = 0;
      return config;
    }
    vpc::ManualClock clock{vpc::DateTime{1995, 3, 15, 3, 10, 0, 0, 0}};
    vpc::Machine machine{clock};
    vpc::Dos dos;
    CardStore store{machine};
    IndexEngine engine{store};
    CardLayout master = CardLayout::Build(kMasterCard);
  };

  // The other program opens the catalog, adds NEW100.ZIP on (category DOC) and closes it.
  void OtherProgramAdds(int cards) {
    OtherPc other(dir);
    CardFile theirs;
    IndexStatus s = IndexStatus::kDone;
    other.engine.OPEN_INDEXED_CARDFILE(kOpenExisting, theirs, "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", other.master, s);
    ASSERT_EQ(s, IndexStatus::kDone);
    std::string message;
    for (int i = 0; i < cards; ++i) {
      FillMaster(other.master, Name("NEW", i), "DOC");
      other.engine.RMS_ADD_ITEM(theirs, s, message);
      ASSERT_EQ(s, IndexStatus::kDone) << i;
    }
    other.engine.RMS_CLOSE_CARDFILE(theirs, s);
    ASSERT_EQ(s, IndexStatus::kDone);
  }
  // Looks the file name up and reads its card: the status and the card's file name.
  std::pair<IndexStatus, std::string> Find(CardFile& file, const std::string& name) {
    Moved m = Move(file, 0x805, kMoveReadCard, "filename", name);
    return {m.result, m.result == IndexStatus::kDone ? Field(*file.layout, "filename") : ""};
  }
  // Moving on from the last entry gives it again with position status 3.
  size_t CategoryEntries(CardFile& file) {
    size_t n = 0;
    for (Moved m = Move(file, kIndexFirst, kMoveReadCard, "no such key");
         m.result == IndexStatus::kDone && (n == 0 || m.position != PositionStatus::kLast);
         m = Move(file, kIndexNext, kMoveReadCard, "no such key"))
      ++n;
    return n;
  }
};

TEST_F(SharedCatalogTest, AReaderSeesTheCardsAnotherProgramAddedWhileItHadTheCatalogOpen) {
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Add(file, Name("OLD", i), i % 2 ? "GAM" : "UTL"), IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);

  ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Find(file, Name("OLD", i)).second, Name("OLD", i));
  EXPECT_EQ(Find(file, Name("NEW", 0)).first, IndexStatus::kMoveKeyNotFound);
  EXPECT_EQ(CategoryEntries(file), 20u);

  // In between, the other program adds cards (in name order, so its inserts rotate nodes the
  // reader has already read) and closes the catalog.
  OtherProgramAdds(15);

  for (int i = 0; i < 15; ++i) EXPECT_EQ(Find(file, Name("NEW", i)), std::pair(IndexStatus::kDone, Name("NEW", i)));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Find(file, Name("OLD", i)).second, Name("OLD", i));
  EXPECT_EQ(CategoryEntries(file), 35u);
  // The reader's close writes back what it took, so the catalog stays whole.
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
  uint32_t cards = 0, current = 0;
  CardStore::GetCardCount(file, cards, current);
  EXPECT_EQ(cards, 35u);
  EXPECT_EQ(CategoryEntries(file), 35u);
  EXPECT_EQ(Close(file), IndexStatus::kDone);
}

TEST_F(SharedCatalogTest, InACatalogOfManyPagesTheNextCallSeesAddsAndAnIndexFileCutShort) {
  // Index files longer than a page: their headers are read through the mapping of that page.
  const int old = 200;
  CardFile file;
  engine->SetCommitAtClose(true);
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  for (int i = 0; i < old; ++i) ASSERT_EQ(Add(file, Name("OLD", i), i % 3 ? "GAM" : "UTL"), IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  ASSERT_GT(fs::file_size(dir / "vol-idx.x02"), 2 * size_t(sysconf(_SC_PAGESIZE)));
  engine->SetCommitAtClose(false);

  ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
  EXPECT_EQ(Find(file, Name("OLD", 7)).second, Name("OLD", 7));
  EXPECT_EQ(CategoryEntries(file), size_t(old));
  OtherProgramAdds(1);
  EXPECT_EQ(Find(file, Name("NEW", 0)), std::pair(IndexStatus::kDone, Name("NEW", 0)));
  EXPECT_EQ(CategoryEntries(file), size_t(old + 1));

  // Another program cuts the name index short, empties it, and puts it back as it was: each
  // time the next call sees it so, and the cut file gives a status, not a crash or a stale card.
  const Bytes whole = ReadHostFile(dir / "vol-idx.x01");
  for (size_t cut : {size_t(30), size_t(0)}) {
    ASSERT_EQ(truncate((dir / "vol-idx.x01").c_str(), off_t(cut)), 0);
    EXPECT_EQ(Find(file, Name("OLD", 7)).first, IndexStatus::kIndexFileFailed) << cut;
  }
  WriteHostFile(dir / "vol-idx.x01", whole);
  EXPECT_EQ(Find(file, Name("OLD", 7)).second, Name("OLD", 7));
  EXPECT_EQ(Find(file, Name("NEW", 0)).second, Name("NEW", 0));
  EXPECT_EQ(Close(file), IndexStatus::kDone);
}

// While the other program adds, the card file's own index area lies under the new records: only
// the other's work file holds the index. A reader opening then used to copy what stood there (or
// was refused as "not a card file"); now it waits for the other to share its cards and copies a
// whole index area, and lookups wait while the other rewrites the trees. Here DOS does not wait,
// so what would wait is refused.
TEST_F(SharedCatalogTest, WhileTheOtherProgramAddsReadersSeeTheCatalogAsItLastSharedIt) {
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  ASSERT_EQ(Add(file, Name("OLD", 0), "UTL"), IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);

  OtherPc other(dir);
  CardFile theirs;
  IndexStatus s = IndexStatus::kDone;
  std::string message;
  other.engine.OPEN_INDEXED_CARDFILE(kOpenExisting, theirs, "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", other.master, s);
  ASSERT_EQ(s, IndexStatus::kDone);
  auto add = [&](int i) {
    FillMaster(other.master, Name("NEW", i), "DOC");
    other.engine.RMS_ADD_ITEM(theirs, s, message);
    return s;
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(add(i), IndexStatus::kDone);

  CardFile late;
  EXPECT_EQ(uint8_t(Open(late, kOpenExisting)), uint8_t(OpenStatus::kNotFound));
  EXPECT_FALSE(late.IsOpen());
  EXPECT_EQ(Find(file, Name("OLD", 0)).first, IndexStatus::kIndexFileFailed);
  EXPECT_EQ(Find(file, Name("NEW", 0)).first, IndexStatus::kIndexFileFailed);

  // Shared: the card file is whole again with the other's work file still in use.
  ASSERT_EQ(other.store.ShareChanges(theirs), CardStatus::kDone);
  EXPECT_EQ(Find(file, Name("NEW", 2)), std::pair(IndexStatus::kDone, Name("NEW", 2)));
  EXPECT_EQ(Find(file, Name("OLD", 0)), std::pair(IndexStatus::kDone, Name("OLD", 0)));
  ASSERT_EQ(Open(late, kOpenExisting), IndexStatus::kDone);
  uint32_t cards = 0, current = 0;
  CardStore::GetCardCount(late, cards, current);
  EXPECT_EQ(cards, 4u);
  std::vector<std::string> names;
  for (uint32_t n = 1; n <= cards; ++n) {
    store->MoveToCard(late, kMoveToNumber, int32_t(n));
    ASSERT_EQ(store->ReadCard(late), CardStatus::kDone);
    names.push_back(Field(*late.layout, "filename"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{Name("OLD", 0), Name("NEW", 0), Name("NEW", 1), Name("NEW", 2)}));

  // The next add takes the catalog again until the close.
  ASSERT_EQ(add(3), IndexStatus::kDone);
  EXPECT_EQ(Find(late, Name("NEW", 3)).first, IndexStatus::kIndexFileFailed);
  other.engine.RMS_CLOSE_CARDFILE(theirs, s);
  ASSERT_EQ(s, IndexStatus::kDone);
  EXPECT_EQ(Find(late, Name("NEW", 3)), std::pair(IndexStatus::kDone, Name("NEW", 3)));
  EXPECT_EQ(Close(late), IndexStatus::kDone);
  EXPECT_EQ(Close(file), IndexStatus::kDone);
}

}  // namespace
}  // namespace mv
