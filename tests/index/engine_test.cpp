// Opening, adding, finding and stepping through a card file with its indexes.
#include <map>

#include "index_fixture.h"

namespace mv {
namespace {

using EngineTest = IndexFixture;

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(EngineTest, OpenCreatesEmptyIndexFilesFromTheStemAndReopensThem) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  // Only the stem of the index name counts.
  ASSERT_EQ(Open(file, kOpenOrCreate, "C:\\VOL-IDX.CRD", "c:\\vol-idx.x01"), IndexStatus::kDone);
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"vol-idx.crd", "vol-idx.x01", "vol-idx.x02", "vol-idx.xdf", "~lw~1"}));
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.x01"), HeaderImage("filename", 12, 0, 51, 0, 0));
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.x02"), HeaderImage("catagory", 3, 0, 51, 0, 0));
  EXPECT_EQ(engine->OpenSets(), 1u);
  // Moving in an empty index, and looking a key up there.
  Moved m = Move(file, kIndexFirst, 0, "filename");
  EXPECT_EQ(m.result, IndexStatus::kIndexEmpty);
  EXPECT_EQ(m.position, PositionStatus::kLast);
  EXPECT_EQ(Move(file, 0x805, 0, "filename", "A.ZIP").result, IndexStatus::kMoveKeyNotFound);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  EXPECT_EQ(engine->OpenSets(), 0u);

  ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
  ASSERT_EQ(Add(file, "A.ZIP", "UTL"), IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.x01").size(), 102u);
}

TEST_F(EngineTest, OpenFailuresLeaveNothingOpen) {
  CardFile file;
  EXPECT_EQ(Open(file), IndexStatus::kNoDefinition);  // no definition file
  // A definition without keys is refused before anything is created.
  WriteHostFile(dir / "vol-idx.xdf", Bytes{0});
  EXPECT_EQ(Open(file), IndexStatus::kNoDefinition);
  WriteHostFile(dir / "vol-idx.xdf", Bytes{2, 0, 'X'});  // shorter than its count says
  EXPECT_EQ(Open(file), IndexStatus::kNoDefinition);
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"vol-idx.xdf"});

  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  EXPECT_EQ(Open(file, kOpenExisting), IndexStatus(uint8_t(OpenStatus::kNotFound)));
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  // A catalog without cards whose index files are missing or empty (a program stopped while it
  // made the catalog): open-or-create makes them anew; open-existing still refuses.
  fs::remove(dir / "vol-idx.x02");
  WriteHostFile(dir / "vol-idx.x01", {});
  EXPECT_EQ(Open(file, kOpenExisting), IndexStatus::kIndexFileFailed);
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.x01"), HeaderImage("filename", 12, 0, 51, 0, 0));
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.x02"), HeaderImage("catagory", 3, 0, 51, 0, 0));
  ASSERT_EQ(Add(file, "A.ZIP", "UTL"), IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  // An index file of a catalog with cards gone missing: the card file is closed again, its work
  // file gone.
  fs::remove(dir / "vol-idx.x02");
  EXPECT_EQ(Open(file), IndexStatus::kIndexFileFailed);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"vol-idx.crd", "vol-idx.x01", "vol-idx.xdf"}));
  // A new card file whose index file is left over from before: it cannot be created.
  fs::remove(dir / "vol-idx.crd");
  EXPECT_EQ(Open(file), IndexStatus::kIndexFileFailed);
  EXPECT_EQ(engine->OpenSets(), 0u);
}

TEST_F(EngineTest, RunningOutOfHandlesClosesWhatTheOpenHadOpened) {
  // Each catalog takes four DOS handles (card file, work file, two index files) of the fifteen a
  // program has.
  std::vector<CardFile> files(4);
  for (size_t i = 0; i < files.size(); ++i) {
    std::string stem = "C" + std::to_string(i);
    WriteDefinition(stem + ".xdf", CatalogDefinition());
    IndexStatus expected = i < 3 ? IndexStatus::kDone : IndexStatus::kIndexFileFailed;
    EXPECT_EQ(Open(files[i], kOpenOrCreate, ("C:\\" + stem + ".CRD").c_str(), ("C:\\" + stem + ".XDF").c_str()),
              expected)
        << i;
  }
  EXPECT_EQ(engine->OpenSets(), 3u);
  EXPECT_FALSE(files[3].IsOpen());
  EXPECT_FALSE(fs::exists(dir / "~lw~4"));
  ASSERT_EQ(Close(files[1]), IndexStatus::kDone);
  // The failed creation left a card file without cards and one of its two index files: with a
  // handle free again, the open makes the missing one and goes on.
  EXPECT_TRUE(fs::exists(dir / "c3.crd"));
  EXPECT_TRUE(fs::exists(dir / "c3.x01"));
  EXPECT_EQ(Open(files[3], kOpenOrCreate, "C:\\C3.CRD", "C:\\C3.XDF"), IndexStatus::kDone);
  EXPECT_TRUE(fs::exists(dir / "c3.x02"));
}

TEST_F(EngineTest, AddedCardsCarryTheirNodeOffsetsAndRefuseDuplicateNames) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  ASSERT_EQ(Add(file, "game.zip", "gam"), IndexStatus::kDone);
  EXPECT_EQ(Long(master, "filename_IDX"), 51);
  EXPECT_EQ(Long(master, "catagory_IDX"), 51);
  ASSERT_EQ(Add(file, "util.zip", "UTL"), IndexStatus::kDone);
  EXPECT_EQ(Long(master, "filename_IDX"), 102);  // 51 + 12 + 39
  EXPECT_EQ(Long(master, "catagory_IDX"), 93);   // 51 + 3 + 39
  // The card file holds the offsets too.
  store->MoveToCard(file, kMoveFirst);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Long(master, "filename_IDX"), 51);
  store->MoveToCard(file, kMoveNext);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Long(master, "catagory_IDX"), 93);

  // A name that differs only in letter case is the same key: refused, and nothing changes.
  std::map<std::string, Bytes> before;
  for (const auto& e : fs::directory_iterator(dir)) before[e.path().filename().string()] = ReadHostFile(e.path());
  std::string message;
  EXPECT_EQ(Add(file, "GAME.ZIP", "NEW", &message), IndexStatus::kDuplicate);
  EXPECT_EQ(message, "filename");
  for (const auto& [name, bytes] : before) EXPECT_EQ(ReadHostFile(dir / name), bytes) << name;
  ASSERT_EQ(Close(file), IndexStatus::kDone);
}

TEST_F(EngineTest, LookupsAreCaseBlindWholeKeysAndFallBackToTheLastKey) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  for (auto [name, cat] : {std::pair{"GAME.ZIP", "GAM"}, {"util.zip", "utl"}, {"GAMES.ZIP", "GAM"}})
    ASSERT_EQ(Add(file, name, cat), IndexStatus::kDone);

  struct Case {
    uint16_t flags;
    const char* keyName;
    const char* value;
    IndexStatus status;
    const char* card;  // the card the card file is on after a find
  };
  const Case cases[] = {
      {0, "filename", "game.zip", IndexStatus::kDone, "GAME.ZIP"},
      {0, "filename", "UTIL.ZIP", IndexStatus::kDone, "util.zip"},
      {0, "filename", "GAME", IndexStatus::kKeyNotFound, nullptr},       // a prefix is not the key
      {0, "filename", "GAME.ZIPX", IndexStatus::kKeyNotFound, nullptr},
      {0, "FILENAME", "GAME.ZIP", IndexStatus::kKeyNotFound, nullptr},   // names match exactly: last key
      {2, "no such key", "utl", IndexStatus::kDone, "util.zip"},         // the last key, catagory
      {1, "catagory", "games.zip", IndexStatus::kDone, "GAMES.ZIP"},     // bit 0: the first key
  };
  for (const Case& c : cases) {
    IndexStatus s = IndexStatus::kDone;
    engine->RMS_LOOKUP_INDEX(c.flags, file, c.keyName, c.value, s);
    EXPECT_EQ(s, c.status) << c.keyName << " " << c.value;
    if (c.card) {
      ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
      EXPECT_EQ(Field(master, "filename"), c.card) << c.value;
    }
  }
  // The programs' lookup: mode 805h, reading the card, giving the stored key.
  Moved m = Move(file, 0x805, kMoveReadCard, "filename", "games.zip");
  EXPECT_EQ(m.result, IndexStatus::kDone);
  EXPECT_EQ(m.key, "GAMES.ZIP");
  EXPECT_EQ(Field(master, "filename"), "GAMES.ZIP");
  m = Move(file, 0x805, kMoveReadCard, "filename", "nothing");
  EXPECT_EQ(m.result, IndexStatus::kMoveKeyNotFound);
  EXPECT_EQ(m.key, "nothing");
  ASSERT_EQ(Close(file), IndexStatus::kDone);
}

TEST_F(EngineTest, SteppingStopsAtBothEndsAndCanSkipDuplicates) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  for (auto [name, cat] : {std::pair{"A1", "UTL"}, {"A2", "GAM"}, {"A3", "UTL"}, {"A4", "DOC"}, {"A5", "UTL"}})
    ASSERT_EQ(Add(file, name, cat), IndexStatus::kDone);

  struct Step {
    uint16_t mode, flags;
    PositionStatus position;
    const char* card;
  };
  const uint16_t read = kMoveReadCard, skip = kMoveReadCard | kMoveSkipDuplicates;
  // In category order: DOC A4, GAM A2, UTL A1 then its chain newest first: A5, A3.
  const Step steps[] = {
      {kIndexNext, read, PositionStatus::kMoved, "A3"},      // after the adds the newest node, A5, is current
      {kIndexFirst, read, PositionStatus::kFirst, "A4"},
      {kIndexPrevious, read, PositionStatus::kFirst, "A4"},  // previous from the first: itself again
      {kIndexNext, read, PositionStatus::kMoved, "A2"},
      {kIndexNext, read, PositionStatus::kMoved, "A1"},
      {kIndexNext, read, PositionStatus::kMoved, "A5"},
      {kIndexNext, read, PositionStatus::kMoved, "A3"},
      {kIndexNext, read, PositionStatus::kLast, "A3"},       // next from the last: itself again
      {kIndexPrevious, read, PositionStatus::kMoved, "A5"},
      {kIndexLast, skip, PositionStatus::kLast, "A1"},       // the last tree node, without its chain
      {kIndexFirst, read, PositionStatus::kFirst, "A4"},
      {kIndexNext, skip, PositionStatus::kMoved, "A2"},
      {kIndexNext, skip, PositionStatus::kMoved, "A1"},
      {kIndexNext, skip, PositionStatus::kLast, "A1"},       // the chain is passed over
      {kIndexLast, read, PositionStatus::kLast, "A3"},
      {kIndexPrevious, skip, PositionStatus::kMoved, "A5"},  // a chain node's previous is the node before it
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    Moved m = Move(file, steps[i].mode, steps[i].flags, "catagory");
    EXPECT_EQ(m.result, IndexStatus::kDone) << i;
    EXPECT_EQ(m.position, steps[i].position) << i;
    EXPECT_EQ(Field(master, "filename"), steps[i].card) << i;
  }
  // Without bit 1 the card file is moved but the card is not read.
  ClearCard(master);
  Moved m = Move(file, kIndexFirst, 0, "catagory");
  EXPECT_EQ(m.key, "DOC");
  EXPECT_EQ(Field(master, "filename"), "");
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Field(master, "filename"), "A4");

  // The next equal of the selected file's current entry, then the inspection call.
  m = Move(file, 0x805, 0, "catagory", "utl");
  ASSERT_EQ(m.result, IndexStatus::kDone);
  uint32_t node = 0, count = 0;
  CardStamp stamp;
  engine->RMS_GET_NEXT_EQUAL(node, stamp, count);
  EXPECT_NE(node, 0u);
  EXPECT_EQ(count, 1u);  // A5 was added when A1 had one duplicate
  store->MoveToCard(file, kMoveToStamp, stamp);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Field(master, "filename"), "A5");
  NodePointers p;
  uint16_t handle = engine->SetOf(file)->keys[1].file->handle();
  engine->RMS_GET_POINTERS(handle, node, p);
  EXPECT_EQ(p.key, "UTL");
  EXPECT_EQ(p.stamp, stamp);
  EXPECT_NE(p.up, 0u);
  EXPECT_NE(p.next, 0u);
  engine->RMS_GET_NEXT_EQUAL(node, stamp, count);
  EXPECT_EQ(count, 0u);
  engine->RMS_GET_NEXT_EQUAL(node, stamp, count);
  EXPECT_EQ(node, 0u);  // the chain's end
  engine->RMS_GET_POINTERS(handle, 52, p);  // not a node offset: nothing
  EXPECT_EQ(p.key, "");
  ASSERT_EQ(Close(file), IndexStatus::kDone);
}

TEST_F(EngineTest, KeysAreCutToTheKeyLengthAndTheCutKeyIsWhatMustBeUnique) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition(8, 3));
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  ASSERT_EQ(Add(file, "longname.zip", "utl"), IndexStatus::kDone);
  ASSERT_EQ(store->ShareChanges(file), CardStatus::kDone);  // what other programs see
  Bytes image = ReadHostFile(dir / "vol-idx.x01");
  ASSERT_EQ(image.size(), 51u + 47);
  EXPECT_EQ(std::string(image.begin() + 51 + 38, image.end()), std::string("LONGNAME\0", 9));
  std::string message;
  EXPECT_EQ(Add(file, "LONGNAME.TXT", "utl", &message), IndexStatus::kDuplicate);
  // A change beyond the key length keeps the key, and the card is not its own duplicate.
  store->MoveToCard(file, kMoveFirst);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  master.SetText("filename", "longname.arj");
  IndexStatus s;
  engine->RMS_CHANGE_CARD(file, s, message);
  EXPECT_EQ(s, IndexStatus::kDone);
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.x01"), image);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
}

TEST_F(EngineTest, ChangeAndDeleteKeepEveryIndexRight) {
  WriteDefinition("vol-idx.xdf", CatalogDefinition());
  CardFile file;
  ASSERT_EQ(Open(file), IndexStatus::kDone);
  for (auto [name, cat] : {std::pair{"B", "UTL"}, {"A", "GAM"}, {"C", "UTL"}})
    ASSERT_EQ(Add(file, name, cat), IndexStatus::kDone);
  auto order = [&](const char* key) {
    std::vector<std::string> names;
    Moved m = Move(file, kIndexFirst, kMoveReadCard, key);
    while (m.result == IndexStatus::kDone) {
      names.push_back(Field(master, "filename"));
      m = Move(file, kIndexNext, kMoveReadCard, key);
      if (m.position == PositionStatus::kLast) break;  // the last entry again
    }
    return names;
  };
  // A changed category moves the card in that index only.
  IndexStatus s;
  std::string message;
  engine->RMS_LOOKUP_INDEX(0, file, "filename", "A", s);
  ASSERT_EQ(s, IndexStatus::kDone);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  master.SetText("catagory", "ZZZ");
  engine->RMS_CHANGE_CARD(file, s, message);
  ASSERT_EQ(s, IndexStatus::kDone);
  EXPECT_EQ(order("catagory"), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(order("filename"), (std::vector<std::string>{"A", "B", "C"}));
  // A new name that another card has is refused with nothing changed.
  engine->RMS_LOOKUP_INDEX(0, file, "filename", "C", s);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  master.SetText("filename", "b");
  engine->RMS_CHANGE_CARD(file, s, message);
  EXPECT_EQ(s, IndexStatus::kDuplicate);
  EXPECT_EQ(message, "filename");
  master.SetText("filename", "D");
  engine->RMS_CHANGE_CARD(file, s, message);
  ASSERT_EQ(s, IndexStatus::kDone);
  EXPECT_EQ(order("filename"), (std::vector<std::string>{"A", "B", "D"}));

  // Deleting B: the first index's entry after it becomes current and the card file goes there.
  engine->RMS_LOOKUP_INDEX(0, file, "filename", "B", s);
  ASSERT_EQ(s, IndexStatus::kDone);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  engine->RMS_DELETE_INDEX(file, s, message);
  ASSERT_EQ(s, IndexStatus::kDone);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Field(master, "filename"), "D");
  EXPECT_EQ(Move(file, kIndexPrevious, kMoveReadCard, "filename").position, PositionStatus::kMoved);
  EXPECT_EQ(Field(master, "filename"), "A");
  EXPECT_EQ(order("filename"), (std::vector<std::string>{"A", "D"}));
  EXPECT_EQ(order("catagory"), (std::vector<std::string>{"D", "A"}));
  engine->RMS_LOOKUP_INDEX(0, file, "filename", "B", s);
  EXPECT_EQ(s, IndexStatus::kKeyNotFound);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
}

}  // namespace
}  // namespace mv
