// A real serial attachment behind the UART: what the program writes into the divisor latch and
// the line control register reaches the device's termios.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/serial_device_line.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"
#include "platform/uart/uart8250.h"
#include "platform/uart/uart_registers.h"

namespace vpc {
namespace {

TEST(SerialAttachmentTest, DivisorAndLineControlProgramTheDevice) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string error;
  auto line = SerialDeviceLine::open(ttyname(slave), error);
  ASSERT_NE(line, nullptr) << error;

  ManualClock clock;
  Machine m(clock);
  PicPair pic(m);
  Uart8250 uart(m, pic, kComPorts[0].base, kComPorts[0].irq);
  uart.attachLine(line.get());
  const uint16_t base = kComPorts[0].base;
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    speed_t speed;
    bool twoStops;
  };
  const Case cases[] = {
      {96, 0x03, B1200, false},   // 1200 baud, 8N1
      {12, 0x07, B9600, true},    // 9600 baud, 8N2
      {2, 0x03, B57600, false},   // 57600 baud
  };
  for (const Case& c : cases) {
    m.out8(uint16_t(base + 3), 0x80);  // DLAB
    m.out8(uint16_t(base + 0), uint8_t(c.divisor));
    m.out8(uint16_t(base + 1), uint8_t(c.divisor >> 8));
    m.out8(uint16_t(base + 3), c.lcr);
    for (int i = 0; i < 10; ++i) m.deliveryPoint();
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << "divisor " << c.divisor;
    EXPECT_EQ(bool(t.c_cflag & CSTOPB), c.twoStops) << "divisor " << c.divisor;
  }
  uart.attachLine(nullptr);
  line.reset();
  close(slave);
  close(master);
}

}  // namespace
}  // namespace vpc
