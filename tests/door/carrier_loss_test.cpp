// The caller lost in every state of the door, from the greeting to a transfer, both ways a caller
// goes: the line's carrier drops, or the board sends SIGHUP. The door ends in order within two
// seconds each time (goodbye screen, log entry closed, totals in userinfo.dat, no work file of
// the catalog left, exit code 0).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <csignal>
#include <tuple>

#include "door/download/download.h"
#include "platform/host/fd_line.h"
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

enum class Loss { kCarrierDrop, kHangupSignal };

void PrintTo(const Case& c, std::ostream* os) { *os << c.state; }
void PrintTo(Loss how, std::ostream* os) { *os << (how == Loss::kCarrierDrop ? "carrier drop" : "SIGHUP"); }

// The scripted caller on a line that also has a descriptor behind it, as a board's socket: its
// carrier is the caller's and the descriptor line's, so a SIGHUP to the process drops it the way
// it drops every line the launcher gives the door.
class SignalledLine : public vpc::HostLine {
 public:
  SignalledLine(ScriptedCaller& caller, vpc::UniqueFd fd) : caller_(caller), line_(std::move(fd)) {}

  bool receiveReady() override { return caller_.receiveReady(); }
  uint8_t receiveByte() override { return caller_.receiveByte(); }
  bool transmitReady() override { return caller_.transmitReady(); }
  void transmitByte(uint8_t b) override { caller_.transmitByte(b); }
  vpc::ModemLines modemLines() override {
    vpc::ModemLines m = caller_.modemLines();
    m.dcd = m.dcd && line_.modemLines().dcd;
    return m;
  }
  void setLineSettings(const vpc::LineSettings& s) override { caller_.setLineSettings(s); }
  void update(uint64_t now) override { caller_.update(now); }
  std::optional<uint64_t> nextEventMicros() const override { return caller_.nextEventMicros(); }
  bool pump() override { return line_.pump(); }

 private:
  ScriptedCaller& caller_;
  vpc::FdLine line_;
};

struct CarrierLossTest : SearchTest, ::testing::WithParamInterface<std::tuple<Case, Loss>> {
  ~CarrierLossTest() override { com1.attachLine(&caller); }

  // The caller goes: the carrier drops, or the process gets SIGHUP.
  void loseCaller(Loss how) {
    if (how == Loss::kCarrierDrop)
      caller.modem().setCarrier(false);
    else
      raise(SIGHUP);
  }

  std::unique_ptr<SignalledLine> signalled;
  vpc::UniqueFd board;  // the board's end of the caller's socket
};

TEST_P(CarrierLossTest, EndsInOrderWithinTwoSeconds) {
  const auto& [c, how] = GetParam();
  if (how == Loss::kHangupSignal) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    board.reset(pair[1]);
    signalled = std::make_unique<SignalledLine>(caller, vpc::UniqueFd(pair[0]));
    com1.attachLine(signalled.get());
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    // Started with SIGHUP ignored (nohup): the door keeps ignoring it, as it should.
    if (now.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGHUP is ignored in this process";
  }
  writeDoorFiles({{46, "9"}});
  Door& d = makeDoor();
  std::vector<CatalogCard> cards;  // twenty files: a listing stops at the page prompt
  for (int i = 1; i <= 20; ++i) cards.push_back(Card("FILE" + std::to_string(i) + ".ZIP", "file number " + std::to_string(i)));
  buildCatalog(d, cards);
  uint64_t droppedAt = 0;
  driver = [&](const vpc::ChildRun&, uint8_t& code) {
    if (c.dropInTransfer) {
      droppedAt = clock.nowMicros();
      loseCaller(how);
    }
    code = c.dropInTransfer ? 1 : 0;  // a driver that lost its caller fails
    return vpc::DosError::kNone;
  };
  for (const auto& [text, keys] : c.keys) caller.after(text, keys);
  if (!c.dropInTransfer)
    caller.lookAfter(c.dropAfter, [&, how = how] {
      droppedAt = clock.nowMicros();
      loseCaller(how);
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

INSTANTIATE_TEST_SUITE_P(EveryDoorState, CarrierLossTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Loss::kCarrierDrop, Loss::kHangupSignal)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, Loss>>& info) {
                           std::string name = std::get<0>(info.param).state;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name + (std::get<1>(info.param) == Loss::kCarrierDrop ? "_carrier" : "_sighup");
                         });

}  // namespace
}  // namespace mv::test
