// Definition files: the key text an operator writes, and the catalog's shipped definition.
#include "index/definition_file.h"

#include "index_fixture.h"

namespace mv {
namespace {

using DefinitionTest = IndexFixture;

// Checks the two forms of an index definition, the text for one key and the binary file for a
// whole set. Text is parsed into a KeyDefinition and described again, which must give back the
// same text. Parsed keys are then written to a file, compared byte for byte with a hand-built
// image and the shipped file, and read back.
TEST(KeyText, TakesNameExtensionLengthAndTheUniqueFlag) {
  struct Case {
    const char* text;
    bool ok;
    KeyDefinition key;
  };
  // The table pins the limits from both sides: a key length of 80 passes while 0 and 81 fail.
  // Extensions need three characters that can stand in a file name, and the flag word counts only
  // in lower case.
  const Case cases[] = {
      {"filename,X01,12,unique", true, {kKeyUnique, "X01", "filename", 12}},
      {"catagory,X02,3", true, {0, "X02", "catagory", 3}},
      {"time left,T_L,80", true, {0, "T_L", "time left", 80}},
      {"a,X01,0", false, {}},
      {"a,X01,81", false, {}},
      {"a,X01,12x", false, {}},
      {"a,X1,12", false, {}},
      {"a,X.1,12", false, {}},
      {"a,X\\1,12", false, {}},
      {",X01,12", false, {}},
      {"abcdefghijklmnopqrstuvwxy,X01,12", false, {}},  // 25 characters
      {"a,X01,12,UNIQUE", false, {}},
      {"a,X01", false, {}},
      {"a,X01,12,unique,more", false, {}},
  };
  for (const Case& c : cases) {
    KeyDefinition k;
    std::string error;
    EXPECT_EQ(ParseKeyText(c.text, k, error), c.ok) << c.text;
    EXPECT_EQ(error.empty(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(k.name, c.key.name);
    EXPECT_EQ(k.extension, c.key.extension);
    EXPECT_EQ(k.keyLength, c.key.keyLength);
    EXPECT_EQ(k.flags, c.key.flags);
    EXPECT_EQ(DescribeKey(k), c.text);
  }
}

TEST_F(DefinitionTest, TheShippedCatalogDefinitionIsWhatTheCommandWrites) {
  IndexDefinition d;
  for (const char* text : {"filename,X01,12,unique", "catagory,X02,3"}) {
    KeyDefinition k;
    std::string error;
    ASSERT_TRUE(ParseKeyText(text, k, error)) << error;
    d.keys.push_back(k);
  }
  ASSERT_EQ(WriteDefinitionFile(store->dos(), "C:\\VOL-IDX.XDF", d), kDosDone);
  // The image opens with the number of keys, followed for each key by flags, extension, name and
  // key length, in the order the keys were added.
  Bytes expected{2};
  for (auto [flags, ext, name, length] : {std::tuple{1, "X01", "filename", 12}, {0, "X02", "catagory", 3}}) {
    expected.push_back(uint8_t(flags));
    Text(expected, ext, 3);
    Text(expected, name, 40);
    expected.push_back(uint8_t(length));
  }
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.xdf"), expected);
  EXPECT_EQ(ReadHostFile(fs::path(MV_SOURCE_DIR) / "data/vol-idx.xdf"), expected);

  IndexDefinition back;
  // Starting from a failure value shows that the reader itself sets kDone.
  DefinitionStatus status = DefinitionStatus::kTooShort;
  ASSERT_EQ(ReadDefinitionFile(store->dos(), "c:\\vol-idx.xdf", back, status), kDosDone);
  EXPECT_EQ(status, DefinitionStatus::kDone);
  ASSERT_EQ(back.keys.size(), 2u);
  EXPECT_TRUE(back.keys[0].Unique());
  EXPECT_EQ(back.keys[1].name, "catagory");
  // A lone zero byte is a count of no keys. The DOS read still succeeds, so the fault shows in the
  // status and not in the return value.
  WriteHostFile(dir / "vol-idx.xdf", Bytes{0});
  ASSERT_EQ(ReadDefinitionFile(store->dos(), "c:\\vol-idx.xdf", back, status), kDosDone);
  EXPECT_EQ(status, DefinitionStatus::kNoKeys);
}

}  // namespace
}  // namespace mv
