// Damaged definitions and index files, and cards that lack a key's fields: each gives a status,
// never a hang, a crash or a write into another card's entry.
#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <map>

#include "index_fixture.h"

namespace mv {
namespace {

class BadFileTest : public IndexFixture {
 protected:
  // A closed catalog of M, C and T: in the file name index M at 51 is the root, C at 102 its left
  // child and T at 153 its right child.
  void MakeCatalog() {
    WriteDefinition("vol-idx.xdf", CatalogDefinition());
    CardFile file;
    ASSERT_EQ(Open(file), IndexStatus::kDone);
    for (const char* name : {"M", "C", "T"}) ASSERT_EQ(Add(file, name, "UTL"), IndexStatus::kDone);
    ASSERT_EQ(Close(file), IndexStatus::kDone);
  }
  void Patch(const char* name, size_t at, std::initializer_list<uint32_t> words) {
    Bytes b = ReadHostFile(dir / name);
    for (uint32_t w : words) {
      for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(w >> (8 * i));
      at += 4;
    }
    WriteHostFile(dir / name, b);
  }
  void PatchByte(const char* name, size_t at, uint8_t v) {
    Bytes b = ReadHostFile(dir / name);
    b.at(at) = v;
    WriteHostFile(dir / name, b);
  }
  IndexStatus Lookup(CardFile& file, const char* key, const char* value) {
    IndexStatus s = IndexStatus::kDone;
    engine->RMS_LOOKUP_INDEX(0, file, key, value, s);
    return s;
  }
};

constexpr size_t kRootAt = 35, kCountAt = 47;
constexpr size_t kUp = 1, kLeft = 5, kRight = 9, kNext = 13, kLeftHeight = 17, kRightHeight = 21;
constexpr size_t kM = 51, kC = 102, kT = 153;

TEST_F(BadFileTest, DefinitionsOutsideWhatTheEngineTakesAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes good = CatalogDefinition().Encode();
  Bytes zeroLength = good, longKey = good, noName = good;
  zeroLength[1 + 44] = 0;
  longKey[1 + 45 + 44] = 81;
  noName[1 + 4] = 0;
  const Case cases[] = {
      {"empty file", {}}, {"key count 0", {0}}, {"key length 0", zeroLength},
      {"key length 81", longKey}, {"key without a name", noName},
  };
  for (const Case& c : cases) {
    WriteHostFile(dir / "vol-idx.xdf", c.bytes);
    CardFile file;
    EXPECT_EQ(Open(file), IndexStatus::kNoDefinition) << c.what;
    EXPECT_FALSE(file.IsOpen()) << c.what;
    EXPECT_FALSE(fs::exists(dir / "vol-idx.crd")) << c.what;
  }
}

TEST_F(BadFileTest, DamagedHeadersRefuseTheOpen) {
  ASSERT_NO_FATAL_FAILURE(MakeCatalog());
  const Bytes good = ReadHostFile(dir / "vol-idx.x01");
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"root outside the file", [&] { Patch("vol-idx.x01", kRootAt, {9999}); }},
      {"root off the node grid", [&] { Patch("vol-idx.x01", kRootAt, {60}); }},
      {"more nodes counted than the file holds", [&] { Patch("vol-idx.x01", kCountAt, {4}); }},
      {"key length unlike the definition's", [&] { PatchByte("vol-idx.x01", 26, 11); }},
      {"end beyond the file", [&] { Patch("vol-idx.x01", 39, {51 + 51 * 9}); }},
      {"file shorter than a header", [&] { WriteHostFile(dir / "vol-idx.x01", Bytes(good.begin(), good.begin() + 40)); }},
  };
  for (const auto& [what, damage] : cases) {
    WriteHostFile(dir / "vol-idx.x01", good);
    damage();
    CardFile file;
    IndexStatus s = Open(file, kOpenExisting);
    // A file whose end lies beyond its bytes opens; it cannot be added to.
    if (std::string(what) == "end beyond the file") {
      ASSERT_EQ(s, IndexStatus::kDone);
      EXPECT_EQ(Add(file, "Z", "UTL"), IndexStatus::kIndexFileFailed);
      EXPECT_EQ(Close(file), IndexStatus::kDone);
      continue;
    }
    EXPECT_EQ(s, IndexStatus::kIndexFileFailed) << what;
    EXPECT_FALSE(file.IsOpen()) << what;
    EXPECT_EQ(engine->OpenSets(), 0u);
  }
}

// The engine keeps an index file's bytes in memory as far as the header says the file reaches.
// A header that claims gigabytes of a file of a few hundred bytes must be refused, not believed:
// the walk is run in a child whose address space is too small to hold what the header claims.
TEST_F(BadFileTest, AHeaderClaimingFarMoreThanTheFileIsNotBelieved) {
  ASSERT_NO_FATAL_FAILURE(MakeCatalog());
  Patch("vol-idx.x01", 39, {51 + 51 * 80'000'000u});
  auto walk = [&] {
#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(1) << 30;
    setrlimit(RLIMIT_AS, &limit);
#endif
    CardFile file;
    IndexStatus s = Open(file, kOpenExisting);
    if (s == IndexStatus::kDone) {
      if (Lookup(file, "filename", "M") == IndexStatus::kDone) std::_Exit(3);
      Close(file);
    }
    std::_Exit(0);
  };
  EXPECT_EXIT(walk(), ::testing::ExitedWithCode(0), "");
}

TEST_F(BadFileTest, DamagedNodesGiveAStatusInEveryOperation) {
  ASSERT_NO_FATAL_FAILURE(MakeCatalog());
  const Bytes good = ReadHostFile(dir / "vol-idx.x01");
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"child link outside the file", [&] { Patch("vol-idx.x01", kM + kLeft, {5100}); }},
      {"child link off the node grid", [&] { Patch("vol-idx.x01", kM + kLeft, {kC + 1}); }},
      {"node length unlike the header's", [&] { PatchByte("vol-idx.x01", kC, 50); }},
      {"key length byte unlike the header's", [&] { PatchByte("vol-idx.x01", kC + 37, 11); }},
      {"a child that names another parent", [&] { Patch("vol-idx.x01", kC + kUp, {kT}); }},
      {"a link cycle back to the root", [&] { Patch("vol-idx.x01", kC + kLeft, {kM}); Patch("vol-idx.x01", kC + kLeftHeight, {2}); }},
      {"a height without a child", [&] { Patch("vol-idx.x01", kC + kRightHeight, {3}); }},
  };
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    WriteHostFile(dir / "vol-idx.x01", good);
    damage();
    CardFile file;
    ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
    EXPECT_EQ(Lookup(file, "filename", "A"), IndexStatus::kIndexFileFailed);
    EXPECT_EQ(Move(file, kIndexFirst, kMoveReadCard, "filename").result, IndexStatus::kIndexFileFailed);
    std::string message;
    EXPECT_EQ(Add(file, "B", "UTL", &message), IndexStatus::kIndexFileFailed);
    EXPECT_EQ(message, "filename");
    // The category index is sound and still works; the refused add left no card behind.
    Moved m = Move(file, kIndexLast, kMoveReadCard, "catagory");
    EXPECT_EQ(m.result, IndexStatus::kDone);
    EXPECT_EQ(file.counters.cards, 3u);
    EXPECT_EQ(Close(file), IndexStatus::kDone);
  }
}

TEST_F(BadFileTest, ChainLoopsAndFreeListLoopsAreCaught) {
  ASSERT_NO_FATAL_FAILURE(MakeCatalog());
  // T's equal chain leads back to T itself.
  const Bytes good = ReadHostFile(dir / "vol-idx.x01");
  Patch("vol-idx.x01", kT + kNext, {kT});
  CardFile file;
  ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
  EXPECT_EQ(Move(file, kIndexLast, 0, "filename").result, IndexStatus::kIndexFileFailed);
  EXPECT_EQ(Move(file, kIndexLast, kMoveSkipDuplicates, "filename").result, IndexStatus::kDone);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  WriteHostFile(dir / "vol-idx.x01", good);

  // Free C and T, then make the free list loop: C's up link (its next free node) names T again.
  ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
  IndexStatus s;
  std::string message;
  for (const char* name : {"C", "T"}) {
    ASSERT_EQ(Lookup(file, "filename", name), IndexStatus::kDone);
    ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
    engine->RMS_DELETE_INDEX(file, s, message);
    ASSERT_EQ(s, IndexStatus::kDone);
  }
  ASSERT_EQ(Close(file), IndexStatus::kDone);
  Patch("vol-idx.x01", kC + kUp, {kT});
  const Bytes looped = ReadHostFile(dir / "vol-idx.x01"), categories = ReadHostFile(dir / "vol-idx.x02");
  ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
  EXPECT_EQ(Add(file, "Z", "UTL", &message), IndexStatus::kIndexFileFailed);
  EXPECT_EQ(file.counters.cards, 1u);
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.x01"), looped);
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.x02"), categories);
  EXPECT_EQ(Lookup(file, "filename", "M"), IndexStatus::kDone);  // reading still works
  ASSERT_EQ(Close(file), IndexStatus::kDone);
}

TEST_F(BadFileTest, ANodeOfAnotherCardIsNeitherChangedNorRemoved) {
  ASSERT_NO_FATAL_FAILURE(MakeCatalog());
  std::map<std::string, Bytes> before;
  CardFile file;
  ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
  for (const char* f : {"vol-idx.x01", "vol-idx.x02"}) before[f] = ReadHostFile(dir / f);
  ASSERT_EQ(Lookup(file, "filename", "C"), IndexStatus::kDone);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  master.SetLong("filename_IDX", int32_t(kT));  // T's node, not C's
  IndexStatus s;
  std::string message;
  engine->RMS_DELETE_INDEX(file, s, message);
  EXPECT_EQ(s, IndexStatus::kIndexFileFailed);
  EXPECT_EQ(message, "filename");
  master.SetText("filename", "D");
  engine->RMS_CHANGE_CARD(file, s, message);
  EXPECT_EQ(s, IndexStatus::kIndexFileFailed);
  for (const auto& [f, bytes] : before) EXPECT_EQ(ReadHostFile(dir / f), bytes) << f;
  EXPECT_EQ(file.counters.cards, 3u);
  ASSERT_EQ(Close(file), IndexStatus::kDone);
}

// A card type with a file name key but only half of a category key.
constexpr std::array<FieldDefinition, 3> kNoCategoryNodeFields{{
    {"filename", FieldType::kText, 0, 0, 0, 12, 1, 0, 0},
    {"filename_IDX", FieldType::kLong, 0, 0, 1, 8, 1, 13, 0},
    {"catagory", FieldType::kText, 0, 0, 2, 3, 1, 17, 0},
}};
constexpr std::array<FieldDefinition, 3> kNoCategoryTextFields{{
    {"filename", FieldType::kText, 0, 0, 0, 12, 1, 0, 0},
    {"filename_IDX", FieldType::kLong, 0, 0, 1, 8, 1, 13, 0},
    {"catagory_IDX", FieldType::kLong, 0, 0, 2, 8, 1, 17, 0},
}};

TEST_F(BadFileTest, ACardWithoutAKeysFieldsIsRefusedBeforeAnythingIsWritten) {
  WriteDefinition("half.xdf", CatalogDefinition());
  struct Case {
    std::span<const FieldDefinition> fields;
    IndexStatus status;
    const char* message;
  };
  const Case cases[] = {
      {kNoCategoryNodeFields, IndexStatus::kNoNodeField, "catagory_IDX"},
      {kNoCategoryTextFields, IndexStatus::kIndexFileFailed, "catagory"},
  };
  for (const Case& c : cases) {
    CardLayout layout = CardLayout::Build(LayoutDefinition{"half", 0, 0, 0, 40, 5, c.fields, {}});
    CardFile file;
    IndexStatus s;
    engine->OPEN_INDEXED_CARDFILE(kCreateReplacing, file, "C:\\HALF.CRD", "C:\\HALF.XDF", layout, s);
    ASSERT_EQ(s, IndexStatus::kDone);
    ClearCard(layout);
    layout.SetText("filename", "A.ZIP");
    std::string message;
    engine->RMS_ADD_ITEM(file, s, message);
    EXPECT_EQ(s, c.status);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(file.counters.cards, 0u);
    EXPECT_EQ(ReadHostFile(dir / "half.x01").size(), 51u);
    EXPECT_EQ(ReadHostFile(dir / "half.x02").size(), 51u);
    engine->RMS_CLOSE_CARDFILE(file, s);
    EXPECT_EQ(s, IndexStatus::kDone);
  }
}

}  // namespace
}  // namespace mv
