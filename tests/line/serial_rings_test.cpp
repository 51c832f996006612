// The serial driver's rings come from DOS memory and go back to it when the driver is removed,
// so a driver installed again (a second session in one program) finds the memory it had.
#include <gtest/gtest.h>

#include "line/serial/serial_calls.h"
#include "tests/line/line_fixture.h"

namespace mv::test {
namespace {

TEST_F(LineTest, RemovingTheDriverGivesItsRingsBackToDos) {
  const uint16_t before = dos.arena().largestFree();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    installAndInit(1);
    InitPort(machine, 2, 10, 0, 8, 1);
    // 4096 + 1024 bytes for each of the two ports.
    EXPECT_EQ(before - dos.arena().largestFree(), 2 * (4096 + 1024) / 16);
    RemoveSerialDriver(machine);
    EXPECT_EQ(dos.arena().largestFree(), before);
  }
}

}  // namespace
}  // namespace mv::test
