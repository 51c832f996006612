// The caller's carrier lost in every state of the door, from the greeting to a transfer: the
// door ends in order within two seconds each time (goodbye screen, log entry closed, totals in
// userinfo.dat, no work file of the catalog left, exit code 0).
#include <gtest/gtest.h>

#include "door/download/download.h"
#include "tests/door/catalog_fixture.h"

namespace mv::test {
namespace {

const std::string kPage(kPagePrompt);

struct Case {
  const char* state;
  std::vector<std::pair<std::string, std::string>> keys;  // after this text, type that
  std::string dropAfter;                                  // the carrier drops once this is on the wire
  bool dropInTransfer = false;
};

const Case kCases[] = {
    {"greeting", {}, std::string(kTitleBanner)},
    {"key wait", {}, "continue."},
    {"main menu", {{"continue.", " "}}, "Minutes Left."},
    {"line input", {{"continue.", " "}, {"Minutes Left.", "t"}}, "zzz)"},
    {"line input half typed", {{"continue.", " "}, {"Minutes Left.", "t"}, {"zzz)", "fil"}}, "fil"},
    {"text listing", {{"continue.", " "}, {"Minutes Left.", "t"}, {"zzz)", "file\r"}}, "FILE3.ZIP"},
    {"category listing", {{"continue.", " "}, {"Minutes Left.", "c"}, {"Number.>_", "01\r"}}, "FILE2.ZIP"},
    {"page prompt", {{"continue.", " "}, {"Minutes Left.", "t"}, {"zzz)", "file\r"}}, kPage},
    {"mark prompt", {{"continue.", " "}, {"Minutes Left.", "t"}, {"zzz)", "file\r"}, {kPage, "m"}}, "number >"},
    {"file name lookup", {{"continue.", " "}, {"Minutes Left.", "f"}}, "Enter File Name:"},
    {"protocol prompt", {{"continue.", " "}, {"Minutes Left.", "d"}}, "[Z]modem"},
    {"download file name", {{"continue.", " "}, {"Minutes Left.", "d"}, {"[Z]modem", "z\r"}}, "Enter file name:"},
    {"during a transfer",
     {{"continue.", " "}, {"Minutes Left.", "d"}, {"[Z]modem", "z\r"}, {"Enter file name:", "file1.zip\r"}},
     "",
     true},
};

struct CarrierLossTest : SearchTest, ::testing::WithParamInterface<Case> {};

TEST_P(CarrierLossTest, EndsInOrderWithinTwoSeconds) {
  const Case& c = GetParam();
  writeDoorFiles({{46, "9"}});
  Door& d = makeDoor();
  std::vector<CatalogCard> cards;  // twenty files: a listing stops at the page prompt
  for (int i = 1; i <= 20; ++i) cards.push_back(Card("FILE" + std::to_string(i) + ".ZIP", "file number " + std::to_string(i)));
  buildCatalog(d, cards);
  uint64_t droppedAt = 0;
  driver = [&](const vpc::ChildRun&, uint8_t& code) {
    if (c.dropInTransfer) {
      caller.modem().setCarrier(false);
      droppedAt = clock.nowMicros();
    }
    code = c.dropInTransfer ? 1 : 0;  // a driver that lost its caller fails
    return vpc::DosError::kNone;
  };
  for (const auto& [text, keys] : c.keys) caller.after(text, keys);
  if (!c.dropInTransfer)
    caller.lookAfter(c.dropAfter, [&] {
      droppedAt = clock.nowMicros();
      caller.modem().setCarrier(false);
    });

  EXPECT_EQ(DoorMain(d), 0);
  ASSERT_NE(droppedAt, 0u) << "never reached: " << caller.wire();
  EXPECT_LE(clock.nowMicros() - droppedAt, 2000000u);
  EXPECT_TRUE(caller.scriptDone());
  const std::string wire = caller.wire(), log = readFile("marvoth.log"), userinfo = readFile("userinfo.dat");
  EXPECT_EQ(wire.substr(wire.size() - 5), "BYE\r\n");
  EXPECT_EQ(log.substr(log.size() - 51), std::string(49, '-') + "\r\n");
  EXPECT_NE(userinfo.find("value 16\r\n0\r\n0\r\nvalue 19\r\n"), std::string::npos) << userinfo;
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().filename().string().substr(0, 4), "~lw~");
  EXPECT_FALSE(d.serial.installed());
  EXPECT_FALSE(d.timers.installed());
}

INSTANTIATE_TEST_SUITE_P(EveryDoorState, CarrierLossTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.state;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace mv::test
