/*
 * Checks the interrupt side of the emulated PC: software interrupts through the vector table, the
 * pair of 8259 controllers, the timer tick and the clock arithmetic under it. A test registers a
 * C++ callable, puts the far pointer it gets back into a vector, then raises a line; the handler
 * runs at a delivery point, a port access or sti once flag, mask and priority allow. Time comes
 * from a ManualClock, which moves when a test advances it or when the idle machine jumps it ahead.
 */
#include "platform/machine/machine.h"

#include <gtest/gtest.h>

#include "platform/pic/pic8259.h"
#include "platform/tick/tick.h"

namespace vpc {
namespace {

struct Fixture : ::testing::Test {
  // The order is needed: machine is built on clock, and pic on machine.
  ManualClock clock;
  Machine machine{clock};
  PicPair pic{machine};
};

TEST_F(Fixture, SoftwareInterruptRunsRegisteredRoutineWithFlagClear) {
  // Starts as true so that finding it false proves the handler ran and saw interrupts off.
  bool flagInside = true;
  FarPtr entry = machine.registerHandler("test", [&](Regs& r) {
    flagInside = machine.interruptsEnabled();
    r.ax = 0x1234;
    r.setCarry(true);
  });
  machine.setVector(0x60, entry);
  EXPECT_EQ(machine.getVector(0x60), entry);
  Regs r;
  machine.int86(0x60, r);
  EXPECT_FALSE(flagInside);
  EXPECT_TRUE(machine.interruptsEnabled());
  EXPECT_EQ(r.ax, 0x1234);
  EXPECT_TRUE(r.carry());
  // The vector lives in the table at 0000:0180.
  EXPECT_EQ(machine.read16(FarPtr{0, 0x180}), entry.off);
  // A vector takes four bytes, offset word first: 0x60 * 4 = 0x180, with the segment two bytes on.
  EXPECT_EQ(machine.read16(FarPtr{0, 0x182}), entry.seg);
}

// No handler is registered at this address, so the call returns with the registers as they were
// and counts one fault.
TEST_F(Fixture, UnknownEntryActsAsIret) {
  machine.setVector(0x61, FarPtr{0x1234, 0x5678});
  Regs r;
  r.ax = 7;
  machine.int86(0x61, r);
  EXPECT_EQ(r.ax, 7);
  EXPECT_EQ(machine.stats().faults, 1u);
}

TEST_F(Fixture, IrqDeliveredOnlyWithFlagSetAndUnmasked) {
  int calls = 0;
  machine.setVector(0x0C, machine.registerHandler("com1", [&](Regs&) {
    ++calls;
    EXPECT_FALSE(machine.interruptsEnabled());
    // Without this EOI, IRQ 4 would stay in service and the second request below would be blocked.
    machine.out8(kMasterCommand, kOcw2NonSpecificEoi);
  }));
  pic.setLine(4, true);
  machine.deliveryPoint();
  EXPECT_EQ(calls, 0) << "IRQ 4 is masked after BIOS set-up";
  // Clears just bit 4 of the mask (0x10 = 1 << 4) and leaves the other lines as they were.
  machine.out8(kMasterData, uint8_t(machine.in8(kMasterData) & ~0x10));
  EXPECT_EQ(calls, 1) << "delivered at the port access that unmasked it";
  // The line must drop before it can rise again, since a request is made by the rising edge.
  pic.setLine(4, false);
  machine.cli();
  pic.setLine(4, true);
  machine.deliveryPoint();
  EXPECT_EQ(calls, 1);
  machine.sti();
  EXPECT_EQ(calls, 2);
}

TEST_F(Fixture, PicPriorityAndEoi) {
  // Unmask IRQ 3 and 4; raise both while interrupts are off.
  machine.out8(kMasterData, 0xE0);
  std::vector<int> order;
  auto handler = [&](int irq) {
    // irq is captured by value because the parameter is gone by the time the handler runs; order
    // outlives the handlers' use and is taken by reference.
    return [&, irq](Regs&) {
      order.push_back(irq);
      // Without EOI the level stays in service and blocks itself and lower levels.
    };
  };
  machine.setVector(0x0B, machine.registerHandler("irq3", handler(3)));
  machine.setVector(0x0C, machine.registerHandler("irq4", handler(4)));
  machine.cli();
  // The lower-priority line goes up first, so seeing 3 first shows priority at work and not order
  // of arrival.
  pic.setLine(4, true);
  pic.setLine(3, true);
  machine.sti();
  ASSERT_EQ(order, (std::vector<int>{3}));
  EXPECT_EQ(pic.master().isr, 0x08);
  // Ending IRQ 3 (bit 0x08) lets the waiting IRQ 4 in at this same port write.
  machine.out8(kMasterCommand, kOcw2NonSpecificEoi);
  EXPECT_EQ(order, (std::vector<int>{3, 4}));
  // In-service register read through OCW3.
  machine.out8(kMasterCommand, kOcw3ReadIsr);
  EXPECT_EQ(machine.in8(kMasterCommand), 0x10);
  machine.out8(kMasterCommand, kOcw2NonSpecificEoi);
  // The earlier OCW3 still selects the in-service register, so it needn't be sent again.
  EXPECT_EQ(machine.in8(kMasterCommand), 0x00);
}

TEST_F(Fixture, SlaveCascadesThroughIrq2) {
  machine.out8(kSlaveData, 0xFE);  // open IRQ 8
  int calls = 0;
  machine.setVector(0x70, machine.registerHandler("irq8", [&](Regs&) {
    ++calls;
    // An interrupt from the slave is in service on both chips, as IRQ 8 here and as IRQ 2 on the
    // master, so each needs its own EOI.
    machine.out8(kSlaveCommand, kOcw2NonSpecificEoi);
    machine.out8(kMasterCommand, kOcw2NonSpecificEoi);
  }));
  pic.pulse(8);
  machine.deliveryPoint();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pic.master().isr, 0);
  EXPECT_EQ(pic.slave().isr, 0);
}

TEST_F(Fixture, TickRateAndDayCount) {
  clock.set(DateTime{2026, 12, 21, 1, 0, 0, 0, 0});
  TickGenerator tick(machine, pic);
  int userTicks = 0;
  machine.setVector(kUserTickVector, machine.registerHandler("1c", [&](Regs&) { ++userTicks; }));
  uint32_t start = machine.read32(kBiosTickCount);
  // Ten seconds of machine time: 182 ticks (10 * 1193182 / 65536 = 182.06).
  clock.advanceMicros(10'000'000);
  // With idle detection on, these repeated calls could move the clock themselves and add ticks
  // beyond the 182 that are due.
  machine.setIdleDetection(false);
  for (int i = 0; i < 1000; ++i) machine.deliveryPoint();
  machine.setIdleDetection(true);
  EXPECT_EQ(userTicks, 182);
  EXPECT_EQ(machine.read32(kBiosTickCount) - start, 182u);
  // The idle machine jumps the clock to the next tick.
  uint64_t before = clock.nowMicros();
  while (userTicks == 182) machine.deliveryPoint();
  // Tick 183 falls at about 10.05 s, just after the 10 s the clock was advanced to.
  EXPECT_EQ(clock.nowMicros(), tickTimeMicros(183));
  EXPECT_GT(clock.nowMicros(), before);
}

TEST_F(Fixture, MidnightWrapsTickCount) {
  clock.set(DateTime{2026, 12, 21, 1, 23, 59, 59, 99});
  // Built after the clock is set, so the BIOS count starts from the time of day: 23:59:59.99 is in
  // the day's last tick.
  TickGenerator tick(machine, pic);
  EXPECT_EQ(machine.read32(kBiosTickCount), kTicksPerDay - 1);
  clock.advanceTicks(1);
  machine.deliveryPoint();
  EXPECT_EQ(machine.read32(kBiosTickCount), 0u);
  EXPECT_EQ(machine.read8(kBiosMidnightFlag), 1);
  EXPECT_EQ(clock.now().day, 22);
}

TEST(ClockTest, ManualDateArithmetic) {
  ManualClock c(DateTime{2026, 12, 31, 4, 23, 59, 58, 50});
  // 500 hundredths are 5 s: 23:59:58.50 becomes 00:00:03.50, carrying into day, month, year and
  // weekday.
  c.advanceHundredths(500);
  DateTime t = c.now();
  EXPECT_EQ(t, (DateTime{2027, 1, 1, 5, 0, 0, 3, 50}));
  EXPECT_EQ(weekdayFromDays(daysFromCivil(2026, 12, 20)), 0);  // a Sunday
}

// The tick arithmetic takes a shorter way while the numbers are small: on both sides of where it
// changes over, boundaries stay in order and each time maps back to its tick.
TEST(ClockTest, TickArithmeticAgreesAcrossItsRanges) {
  // Reference result in 128 bits, where the product can't overflow for these values. Rounding is
  // down: tick 1 is at 54925.4 and gives 54925.
  auto wide = [](uint64_t n) { return uint64_t((unsigned __int128)n * kPitDivisor * 1000000 / kPitHz); };
  const uint64_t changeOvers[] = {1, 18, kTicksFor64BitMath, ticksAtOrBefore(~uint64_t(0) / kPitHz), 1ull << 40};
  for (uint64_t at : changeOvers) {
    // The smallest starting point is 1, so at - 1 reaches 0 without wrapping.
    for (uint64_t k = at - 1; k <= at + 2; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(tickTimeMicros(k), wide(k));
      EXPECT_LT(tickTimeMicros(k), tickTimeMicros(k + 1));
      EXPECT_EQ(ticksAtOrBefore(tickTimeMicros(k)), k);
      // One microsecond before the next boundary still belongs to tick k: 54924 maps to 0, 54925
      // to 1.
      EXPECT_EQ(ticksAtOrBefore(tickTimeMicros(k + 1) - 1), k);
      EXPECT_EQ(tickBoundaryAfter(tickTimeMicros(k), 3), tickTimeMicros(k + 3));
    }
  }
}

}  // namespace
}  // namespace vpc
