#pragma once
// A virtual PC as the door runs on it, for tests: the manual clock, the interrupt controllers, the
// clock tick, DOS, UARTs at COM1 and COM2 each on a loopback modem, the serial driver and the
// countdown timers (neither installed yet).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "line/clock/countdown_timers.h"
#include "line/serial/serial_calls.h"
#include "line/serial/serial_driver.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/host/loopback_modem.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"
#include "platform/tick/tick.h"
#include "platform/uart/uart8250.h"

namespace mv::test {

// The manual clock's default start: Monday 21 December 2026, noon.
inline const vpc::DateTime kFixtureStart{2026, 12, 21, 1, 12, 0, 0, 0};

struct LineMachine {
  explicit LineMachine(const vpc::DateTime& start = kFixtureStart) : clock(start) {
    com1.attachLine(&modem1);
    com2.attachLine(&modem2);
  }

  // Driver installed and `port` set up as the door does it: 8 data bits, no parity, 1 stop bit.
  void installAndInit(uint16_t port = 1, uint16_t speedCode = 10) {
    InstallSerialDriver(serial);
    InitPort(machine, port, speedCode, 0, 8, 1);
  }

  // Lets the UARTs and the interrupt handler move bytes: `n` delivery points.
  void run(int n = 64) {
    for (int i = 0; i < n; ++i) machine.deliveryPoint();
  }

  // Interrupt 14h with AH = function, DX = port index.
  vpc::Regs service(uint8_t function, uint16_t index, vpc::Regs r = {}) {
    r.setAh(function);
    r.dx = index;
    machine.int86(0x14, r);
    return r;
  }

  uint64_t micros() { return clock.nowMicros(); }

  vpc::ManualClock clock;
  vpc::Machine machine{clock};
  vpc::PicPair pic{machine};
  vpc::TickGenerator tick{machine, pic};
  vpc::Dos dos{machine, vpc::DosConfig{}};
  vpc::LoopbackModem modem1, modem2;
  vpc::Uart8250 com1{machine, pic, 0x3F8, 4};
  vpc::Uart8250 com2{machine, pic, 0x2F8, 3};
  SerialDriver serial{machine};
  CountdownTimers timers{machine};
};

// One tick of the PC timer, in microseconds (rounded up).
constexpr uint64_t kTickMicros = vpc::tickTimeMicros(1) + 1;

struct LineTest : ::testing::Test, LineMachine {};

}  // namespace mv::test
