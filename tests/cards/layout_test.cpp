/*
 * Pins down the byte layout of cards. CardLayout::Build turns a definition into one block: a
 * 32-byte header, 48-byte field descriptors, an end mark and an action list, which together are
 * the stored bytes, and then the record with the field values. The tests compare built blocks with
 * a fixture and known offsets, and read and write fields by name and type. Edited copies of the
 * stored bytes then go through FromStored and LayoutsCompatible to show which differences are
 * accepted.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cards/card_layout.h"
#include "cards/layouts.h"

namespace mv {
namespace {

// Binary mode keeps line-end bytes as they are. A file that cannot be opened gives an empty
// vector, which the caller's size check then reports.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MV_SOURCE_DIR) + "/tests/cards/fixtures/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Spans have no ==, so they are copied into vectors to be compared.
std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST(MasterLayout, StoredBlockMatchesFixtureByteForByte) {
  CardLayout master = CardLayout::Build(kMasterCard);
  std::vector<uint8_t> fixture = ReadFixture("master.layout");
  ASSERT_EQ(fixture.size(), 476u);
  EXPECT_EQ(Bytes(master.StoredBytes()), fixture);
  // The stored part ends where the record starts: 476 + 113 = 589 for the whole block.
  EXPECT_EQ(master.RecordOffset(), 476);
  EXPECT_EQ(master.BlockSize(), 589);
  EXPECT_EQ(master.RecordSize(), 113);
  EXPECT_EQ(master.ActionNames(), std::vector<std::string>{"dummy"});
}

TEST(MasterLayout, MvfindWindowDiffersOnlyInPositionAndIsCompatible) {
  CardLayout door = CardLayout::Build(kMasterCard);
  CardLayout local = CardLayout::Build(kMasterCardMvfind);
  EXPECT_EQ(local.WindowColumn(), 13);
  EXPECT_EQ(local.WindowRow(), 13);
  std::vector<uint8_t> a = Bytes(door.Block()), b = Bytes(local.Block());
  // Header bytes 12 and 13 hold the window position; once they are zeroed in both copies, the rest
  // has to be equal.
  a[12] = b[12] = a[13] = b[13] = 0;
  EXPECT_EQ(a, b);
  EXPECT_TRUE(LayoutsCompatible(door, local));
}

// The name need not be unique: two rows are called "parser" and differ in record size, 216 and
// 586.
struct LayoutCase {
  const LayoutDefinition* definition;
  const char* name;
  uint16_t flags;
  uint16_t recordSize;
  std::vector<std::string> actions;
};

TEST(SystemLayouts, HeadersSizesAndRoundTrip) {
  const LayoutCase cases[] = {
      {&kMasterCard, "master", 2, 113, {"dummy"}},
      {&kCallInfoCard, "callinfo", 0, 379, {"done"}},
      {&kDisplayListCard, "display list", 2, 1636, {"dummy"}},
      {&kDownPathsCard, "down paths", 0, 406, {"dummy"}},
      {&kDoorParserCard, "parser", 0, 216, {"dummy"}},
      {&kToolParserCard, "parser", 0, 586, {"dummy"}},
      {&kLidxDirecCard, "lidx direc", 0, 2016, {"dummy"}},
      {&kFunctionCard, "function", 2, 0, {"File search", "Text search", "Cat. search", "Exit"}},
      {&kSearchCard, "search card", 2, 15, {"search"}},
      {&kFileSearchCard, "file search", 2, 14, {"go"}},
      {&kCatFuncCard, "cat func", 2, 5, {"go"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardLayout layout = CardLayout::Build(*c.definition);
    const size_t n = c.definition->fields.size();
    EXPECT_EQ(layout.Name(), c.name);
    EXPECT_EQ(layout.Flags(), c.flags);
    // Buttons take no record space, so the function card, a menu of four buttons, has a record of
    // 0 bytes.
    EXPECT_EQ(layout.RecordSize(), c.recordSize);
    EXPECT_EQ(layout.DescriptorCount(), n);
    // Each action counts as an object on top of the descriptors: 9 + 1 = 10 for master.
    EXPECT_EQ(layout.ObjectCount(), n + c.actions.size());
    // The end mark follows the last descriptor and takes 2 bytes. Master's 9 fields put it at 32 +
    // 432 = 464 and the action list at 466.
    EXPECT_EQ(layout.EndMarkOffset(), 32 + 48 * n);
    EXPECT_EQ(layout.ActionListOffset(), 34 + 48 * n);
    EXPECT_EQ(layout.ActionNames(), c.actions);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(layout.Fields()[i].Name(), c.definition->fields[i].name)
          << "name fits its 22 bytes";
    }
    CardLayout copy;
    // The stored bytes hold no record, so the copy has to get its record size from the header, as
    // block size less record offset.
    ASSERT_EQ(CardLayout::FromStored(layout.StoredBytes(), copy), LayoutStatus::kDone);
    EXPECT_EQ(Bytes(copy.StoredBytes()), Bytes(layout.StoredBytes()));
    EXPECT_EQ(copy.RecordSize(), c.recordSize);
    EXPECT_TRUE(LayoutsCompatible(copy, layout));
  }
}

// Each text takes its width plus a NUL, so "where" starts at 36 + 1 = 37. The record keeps its own
// order: "baud" is second on the form but last in the record, at 365 + 6 + 1 = 372, and ends it at
// 372 + 7 = 379.
TEST(CallInfoLayout, ThirtyOneTextsInFormOrderWithRecordOffsets) {
  struct Text {
    const char* name;
    int width, offset;
  };
  const Text form[] = {
      {"name", 36, 0},
      {"baud", 6, 372},
      {"where", 30, 37},
      {"security", 5, 68},
      {"time left", 5, 74},
      {"display", 8, 80},
      {"p word", 13, 89},
      {"user #", 6, 103},
      {"time on this visit", 5, 110},
      {"time entered", 6, 116},
      {"date time", 16, 123},
      {"folders", 39, 140},
      {"daily d/l now", 5, 180},
      {"daily d/l limit", 6, 186},
      {"sec max d/l", 6, 193},
      {"phone", 21, 200},
      {"transfer method", 11, 222},
      {"last new", 10, 234},
      {"times on", 8, 245},
      {"lines per", 4, 254},
      {"high message", 7, 259},
      {"uploads", 8, 267},
      {"downloads", 9, 276},
      {"data bits", 2, 286},
      {"loc/rem", 8, 289},
      {"comm?", 7, 298},
      {"b/day", 10, 306},
      {"baud rate", 7, 317},
      {"already connected", 9, 325},
      {"normal /mnp", 29, 335},
      {"door #", 6, 365},
  };
  CardLayout info = CardLayout::Build(kCallInfoCard);
  ASSERT_EQ(info.Fields().size(), 32u);
  for (size_t i = 0; i < std::size(form); ++i) {
    const FieldDescriptor& f = info.Fields()[i];
    EXPECT_EQ(f.Name(), form[i].name);
    EXPECT_EQ(f.type, FieldType::kText);
    EXPECT_EQ(f.width, form[i].width) << form[i].name;
    EXPECT_EQ(f.recordOffset, form[i].offset) << form[i].name;
  }
  EXPECT_EQ(info.Fields()[31].Name(), "done");
  EXPECT_TRUE(info.Fields()[31].IsButton());
  EXPECT_EQ(info.RecordSize(), 379);

  // A door.sys line longer than its field is cut, and its NUL fits in the field.
  EXPECT_TRUE(info.SetText("name", std::string(40, 'N')));
  std::string name;
  EXPECT_TRUE(info.GetText("name", name));
  EXPECT_EQ(name, std::string(36, 'N'));
  // Byte 36 is the NUL of "name" and byte 37 the first of "where", so a cut made one character too
  // late would show here.
  EXPECT_EQ(info.Record()[36], 0);
  EXPECT_EQ(info.Record()[37], 0) << "\"where\" untouched";
}

TEST(FieldAccess, ByTypeAndExactName) {
  CardLayout master = CardLayout::Build(kMasterCard);
  EXPECT_TRUE(master.SetText("filename", "GAME1.ZIP"));
  EXPECT_TRUE(master.SetLong("catagory_IDX", -2));
  EXPECT_TRUE(master.SetText("catagory", "GAMES"));  // 3 wide
  std::string text;
  int32_t value = 0;
  EXPECT_TRUE(master.GetText("catagory", text));
  EXPECT_EQ(text, "GAM");
  EXPECT_TRUE(master.GetLong("catagory_IDX", value));
  EXPECT_EQ(value, -2);
  // This is a view of the card's own bytes, so r also shows the later SetText.
  auto r = master.Record();
  EXPECT_EQ(std::string(r.begin(), r.begin() + 10), std::string("GAME1.ZIP\0", 10));
  // The text fills 81 to 84 as three letters and a NUL. The long follows at 85, low byte first,
  // with -2 as FE FF FF FF.
  EXPECT_EQ(Bytes(r.subspan(81, 8)),
            (std::vector<uint8_t>{'G', 'A', 'M', 0, 0xFE, 0xFF, 0xFF, 0xFF}));

  // Names are exact and the type is part of the look-up.
  EXPECT_FALSE(master.GetText("Filename", text));
  EXPECT_FALSE(master.GetText("filename ", text));
  EXPECT_FALSE(master.GetLong("filename", value));
  EXPECT_FALSE(master.GetText("filename_IDX", text));
  EXPECT_FALSE(master.SetText("dummy", "x"));
  // The button exists, so the SetText before this failed on the type and not on the name.
  EXPECT_NE(master.FindField("dummy", FieldType::kButton), nullptr);

  // A shorter text leaves nothing of the longer one behind it.
  master.SetText("filename", "A.B");
  // The field is 12 wide plus a NUL. Without the zero fill, bytes 4 to 8 would still hold "1.ZIP".
  EXPECT_EQ(Bytes(r.first(13)),
            (std::vector<uint8_t>{'A', '.', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  CardLayout list = CardLayout::Build(kDisplayListCard);
  EXPECT_FALSE(list.GetText("file path/size", text)) << "a list is read by element";
  ASSERT_TRUE(list.List("file path/size"));
  EXPECT_FALSE(master.List("filename"));
  EXPECT_EQ(list.List("file path/size")->Bytes().size(), 1636u);
}

// A plain zero fill is not enough for a list: its capacity lies in a header inside the record and
// must be back in place after clearing.
TEST(ClearCard, ZeroesRecordAndSetsListCapacities) {
  CardLayout paths = CardLayout::Build(kDownPathsCard);
  auto list = paths.List("download path");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Header(ListField::kCapacityOffset), 10) << "a built card starts cleared";
  list->SetElement(2, "D:\\GAMES\\PACMAN.ZIP");
  // Dirties the list's header as well as an element, so that clearing the elements alone would
  // fail the comparison below.
  list->SetHeader(0, 7);  // display state
  EXPECT_EQ(list->Element(2), "D:\\GAMES\\PACMAN.ZIP");
  ClearCard(paths);
  std::vector<uint8_t> expected(406, 0);
  // The capacity is the one byte that is not zero. The list object taken before ClearCard sees the
  // cleared record too, as it is a view.
  expected[12] = 10;
  EXPECT_EQ(Bytes(paths.Record()), expected);
  EXPECT_EQ(list->Element(2), "");

  CardLayout master = CardLayout::Build(kMasterCard);
  master.SetText("directory", "\\GAMES");
  master.SetLong("filename_IDX", 1234);
  ClearCard(master);
  EXPECT_EQ(Bytes(master.Record()), std::vector<uint8_t>(113, 0));
}

TEST(StoredLayout, CompatibilityFollowsOffsetsTypesAndListFlag) {
  const CardLayout master = CardLayout::Build(kMasterCard);
  std::vector<uint8_t> stored = Bytes(master.StoredBytes());
  // False covers both a block that FromStored rejects and one it accepts but LayoutsCompatible
  // does not.
  auto check = [&](std::vector<uint8_t> bytes) {
    CardLayout other;
    if (CardLayout::FromStored(bytes, other) != LayoutStatus::kDone) return false;
    return LayoutsCompatible(other, master);
  };
  // Descriptors start at 32 + 48 * index, so this one is at 128. The edits below use its bytes 0
  // (type), 1 (flags), 6 (column), 8 (width), 16 (record offset) and 18 (name).
  constexpr size_t kDate = 32 + 48 * 2;  // third descriptor
  constexpr size_t kDummy = 32 + 48 * 4;

  // All these edits together must stay compatible: even a text's width may differ as long as its
  // record offset is kept.
  auto renamed = stored;
  renamed[16] = 'M';          // card type name
  renamed[kDate + 18] = 'D';  // field name
  renamed[kDate + 6] = 40;    // column
  renamed[kDate + 8] = 5;     // width
  renamed[kDate + 1] = 0x04;  // display flags
  renamed[kDummy + 16] = 9;   // buttons are skipped altogether
  renamed[12] = 13;           // window
  EXPECT_TRUE(check(renamed));

  auto longer = stored;
  longer[4] += 1;  // block size: record of 114 bytes
  EXPECT_FALSE(check(longer));
  auto moved = stored;
  moved[kDate + 16] += 1;
  EXPECT_FALSE(check(moved));
  auto retyped = stored;
  retyped[kDate] = uint8_t(FieldType::kLong);
  EXPECT_FALSE(check(retyped));
  auto listed = stored;
  // The 0x04 bit in this same flags byte was ignored above; the list bit is not.
  listed[kDate + 1] |= kFieldList;
  EXPECT_FALSE(check(listed));
  auto fewer = stored;
  // The record is still 113 bytes, but buttons are skipped, so the stored side runs out of fields
  // one early.
  fewer[32 + 48 * 8] = uint8_t(FieldType::kButton);  // "directory" becomes a button
  EXPECT_FALSE(check(fewer)) << "the program's last field is left over";
}

TEST(StoredLayout, BadBlocksGiveAStatus) {
  const std::vector<uint8_t> stored = Bytes(CardLayout::Build(kMasterCard).StoredBytes());
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    size_t keep;
    LayoutStatus expected;
  };
  // The cuts leave 20 bytes of a 32-byte header and 400 of 476 stored bytes. A count of 12 would
  // end the descriptors at 32 + 48 * 12 = 608, past 476. Words are low byte first: 0 in byte 5
  // turns the block size 589 (0x24D) into 77, and 2 in byte 9 turns the action list offset 466
  // (0x1D2) into 722. A field moved to 100 has 13 bytes of record left.
  const Case cases[] = {
      {"header cut", 0, 2, 20, LayoutStatus::kTooShort},
      {"layout cut", 0, 2, 400, LayoutStatus::kTooShort},
      {"18-byte descriptors", 0, 3, 476, LayoutStatus::kMalformed},
      {"descriptor count past the record offset", 3, 12, 476, LayoutStatus::kMalformed},
      {"end mark moved", 10, 0xD2, 476, LayoutStatus::kMalformed},
      {"no end mark", 464, 0, 476, LayoutStatus::kMalformed},
      {"block smaller than record offset", 5, 0, 476, LayoutStatus::kMalformed},
      {"field past the record", 32 + 48 * 8 + 16, 100, 476, LayoutStatus::kMalformed},
      {"action list past the record offset", 9, 2, 476, LayoutStatus::kMalformed},
  };
  for (const auto& c : cases) {
    auto bytes = stored;
    bytes[c.at] = c.value;
    bytes.resize(c.keep);
    CardLayout out;
    EXPECT_EQ(CardLayout::FromStored(bytes, out), c.expected) << c.what;
  }
  // A bad action entry only ends the list of names.
  auto bytes = stored;
  // The byte lies in the action list, which starts at 466. FromStored still succeeds, so
  // ActionNames itself has to cope with it.
  bytes[466 + 2] = 0xF0;
  CardLayout out;
  ASSERT_EQ(CardLayout::FromStored(bytes, out), LayoutStatus::kDone);
  EXPECT_TRUE(out.ActionNames().empty());
}

}  // namespace
}  // namespace mv
