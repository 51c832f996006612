// A disk that fills up while the door logs and rewrites userinfo.dat: the door ends in order, the
// operator is told, and the files that were there before keep what they held.
#include <gtest/gtest.h>

#include "tests/door/door_fixture.h"

namespace mv::test {
namespace {

struct DiskFullTest : DoorTest, ::testing::WithParamInterface<int64_t> {};

TEST_P(DiskFullTest, EndsInOrderAndDamagesNothing) {
  writeDoorFiles();
  const std::string oldLog = "Old Caller Entered Marvoth at  12/20/26 Sec=10\r\n" + std::string(49, '-') + "\r\n";
  writeFile("marvoth.log", oldLog);
  const std::string oldUserinfo = readFile("userinfo.dat");
  io.writeBudget = GetParam();
  caller.after("continue.", " ").after("Minutes Left.", "r");

  EXPECT_EQ(runDoor(), 0);
  EXPECT_TRUE(caller.scriptDone());
  EXPECT_EQ(caller.wire().substr(caller.wire().size() - 5), "BYE\r\n");
  // The old entries stay; whatever was added comes after them.
  const std::string log = readFile("marvoth.log");
  EXPECT_EQ(log.substr(0, oldLog.size()), oldLog);
  // userinfo.dat is the old one or the whole new one, never a part.
  const std::string userinfo = readFile("userinfo.dat");
  const bool rewritten = userinfo.find("value 16\r\n0\r\n0\r\nvalue 19\r\n") != std::string::npos;
  EXPECT_TRUE(userinfo == oldUserinfo || (rewritten && userinfo.size() == oldUserinfo.size() - 14)) << userinfo;
  // The operator hears of every file that could not be written.
  if (!rewritten || log.size() < oldLog.size() + 100) {
    EXPECT_FALSE(door->session.operatorNotes.empty());
  }
  // Nothing half-written is left beside them.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.find('.') != std::string::npos) << "left behind: " << name;
  }
}

// Full from the start, during the entry line, during the separator, during the new userinfo.dat.
INSTANTIATE_TEST_SUITE_P(Budgets, DiskFullTest, ::testing::Values(0, 20, 55, 110, 150, 200));

}  // namespace
}  // namespace mv::test
