/*
 * Exercises the serial driver through its interrupt 14h service and the InitPort and
 * RemoveSerialDriver calls, against emulated UARTs on loopback modems. Received bytes go from the
 * modem through the UART and its interrupt into a ring that the service reads; sent bytes take the
 * opposite way. Bytes move as the machine runs, so a test injects or sends, calls run, and then
 * looks. The service takes a zero-based port index, while InitPort counts ports from 1. Bit 7 of
 * AH marks a byte call that failed.
 */
#include <gtest/gtest.h>

#include <string>

#include "line/serial/serial_constants.h"
#include "line/serial/uart_registers.h"
#include "tests/line/line_fixture.h"

namespace mv::test {
namespace {

using vpc::FarPtr;
using vpc::Regs;

constexpr uint16_t kCom1 = 0x3F8;
// IRQ 0-7 arrive at vectors 8-15, so IRQ 4 is 8 + 4 = 0Ch.
constexpr uint8_t kCom1Vector = 0x0C;  // IRQ 4
constexpr uint8_t kCom2Vector = 0x0B;  // IRQ 3

// Reads the rate divisor back from the UART. With DLAB set, the first two registers are the
// divisor's low and high byte instead of data and interrupt enable. The line control value is put
// back afterwards, or later data accesses would reach the divisor.
uint16_t divisorOf(vpc::Machine& m, uint16_t base) {
  uint8_t lcr = m.in8(base + kUartLineControl);
  m.out8(base + kUartLineControl, lcr | kLcrDlab);
  uint16_t d = uint16_t(m.in8(base) | (m.in8(base + 1) << 8));
  m.out8(base + kUartLineControl, lcr);
  return d;
}

TEST_F(LineTest, InstallingTwiceKeepsThePreviousService) {
  FarPtr before = machine.getVector(kSerialServiceVector);
  FarPtr irq4 = machine.getVector(kCom1Vector);
  InstallSerialDriver(serial);
  InstallSerialDriver(serial);
  EXPECT_EQ(machine.getVector(kSerialServiceVector), serial.serviceEntry());
  // If the second call saved the vector again, the driver's own entry would become the previous
  // service and removal could not bring back the original.
  EXPECT_EQ(serial.previousService(), before);
  // No hardware is touched before a port is set up.
  EXPECT_EQ(machine.getVector(kCom1Vector), irq4);
  EXPECT_EQ(machine.in8(kCom1 + kUartModemControl), 0);
}

TEST_F(LineTest, UnsetPortAnswers) {
  InstallSerialDriver(serial);
  Regs r = service(kFnPortStatus, 0);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.cx, kPresenceSignature);
  EXPECT_EQ(service(kFnModemStatus, 0, Regs{.ax = 0x1234}).ax, 0);
  r = service(kFnBufferStatus, 0);
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(r.si, 0);
  // Query: an unset port 1-4 reads its default base, 5-16 answers zeros.
  r = service(kFnQueryPort, 1);
  EXPECT_EQ(r.bx, 0x2F8);
  EXPECT_EQ(r.cl(), 3);
  // Index 4 is port 5, the first without a default base. The registers start nonzero so that the
  // zeros must come from the call.
  r = service(kFnQueryPort, 4, Regs{.ax = 1, .bx = 2, .cx = 3});
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(r.cx, 0);
}

TEST_F(LineTest, RegistersUnchangedWhereThePortIsNotThere) {
  InstallSerialDriver(serial);
  struct Case {
    uint8_t function;
    uint16_t index;
  } cases[] = {
      // Byte functions on a port that was never set up.
      {kFnSendByte, 0}, {kFnReceiveByte, 0}, {kFnNoOperation, 0}, {kFnPeek, 0}, {kFnFlushInput, 0},
      // Index 16 or more names no port, for every function but 06h and 60h.
      {kFnInitialise, 16}, {kFnSendByte, 16}, {kFnReceiveByte, 16}, {kFnPortStatus, 16},
      {kFnExtendedInitialise, 16}, {kFnSetUpFromBlock, 0x100}, {kFnQueryPort, 16}, {kFnSetUpExplicit, 255},
      {kFnPeek, 16}, {kFnFlushInput, 16}, {kFnModemStatus, 16},
      // Initialisation with defaults exists for ports 1-4 only; 07h and 09h serve ports 1-15.
      {kFnInitialise, 4}, {kFnExtendedInitialise, 15}, {kFnSetUpExplicit, 15}, {kFnSetUpFromBlock, 15},
      // Unknown function.
      {0x42, 0},
  };
  for (const Case& c : cases) {
    // Distinct values in the registers make a stray write visible, whichever register it hits.
    Regs in{.ax = uint16_t(c.function << 8 | 0x41), .bx = 0x1234, .cx = 0x0009, .dx = c.index,
            .si = 0x5678, .di = 0x9ABC, .ds = 0x1111, .es = 0x2222, .flags = 0};
    Regs out = in;
    machine.int86(kSerialServiceVector, out);
    // Flags are left out of the comparison; only the registers have to survive.
    out.flags = in.flags;
    EXPECT_EQ(out, in) << "function " << int(c.function) << " index " << c.index;
  }
  EXPECT_FALSE(serial.ports()[0].setUp());
}

TEST_F(LineTest, SetUpProgramsTheUartAndHooksTheVector) {
  FarPtr before = machine.getVector(kCom1Vector);
  installAndInit(1, 10);
  const PortEntry& p = serial.ports()[0];
  EXPECT_EQ(p.base, kCom1);
  EXPECT_EQ(p.irq, 4);
  EXPECT_EQ(p.vector, kCom1Vector);
  EXPECT_EQ(p.previous, before);
  EXPECT_EQ(machine.getVector(kCom1Vector), serial.portEntry(0));
  // On a PC, OUT2 connects the UART's interrupt output to the interrupt controller, so without it
  // no byte would be delivered by interrupt.
  EXPECT_EQ(machine.in8(kCom1 + kUartModemControl), kMcrDtr | kMcrRts | kMcrOut1 | kMcrOut2);
  EXPECT_EQ(machine.in8(kCom1 + kUartInterruptEnable) & 0x0F, kIerReceivedData | kIerTransmitterEmpty);
  // A set bit in the controller's mask register blocks its line, so bit 4 has to be clear.
  EXPECT_EQ(machine.in8(vpc::kMasterData) & 0x10, 0) << "IRQ 4 unmasked";
  EXPECT_TRUE(modem1.dtr());
  Regs r = service(kFnBufferStatus, 0);
  EXPECT_EQ(r.dx, kDefaultTransmitRingSize);
  EXPECT_EQ(r.si, kDefaultReceiveRingSize);
  EXPECT_EQ(serial.errorByte(), 0);
}

TEST_F(LineTest, LineProgramming) {
  // The divisor is 115200 / baud: 2 is 57600, 96 is 1200, 12 is 9600, and 1047 is 110 rounded
  // down. In the line control byte, 7 data bits give 02h, a second stop bit 04h, odd parity 08h
  // and even parity 18h. So 7 bits with even parity is 02h + 18h = 1Ah, and 7 bits with odd parity
  // and 2 stop bits is 0Eh.
  struct Case {
    uint16_t speed, parity, dataBits, stopBits;
    uint16_t divisor;
    uint8_t lcr;
  } cases[] = {
      {10, 0, 8, 1, 2, 0x03},  {4, 0, 8, 1, 96, 0x03}, {4, 2, 7, 1, 96, 0x1A},
      {0, 1, 7, 2, 1047, 0x0E}, {7, 5, 8, 1, 12, 0x03},  // other parity codes give none
  };
  InstallSerialDriver(serial);
  for (const Case& c : cases) {
    InitPort(machine, 1, c.speed, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(divisorOf(machine, kCom1), c.divisor) << "speed " << c.speed;
    EXPECT_EQ(machine.in8(kCom1 + kUartLineControl), c.lcr) << "speed " << c.speed;
    Regs q = service(kFnQueryPort, 0);
    EXPECT_EQ(q.ah(), c.speed);
    EXPECT_EQ(q.al(), c.lcr);
    EXPECT_EQ(q.bx, kCom1);
    EXPECT_EQ(q.ch(), kCom1Vector);
    EXPECT_EQ(q.cl(), 4);
  }
  EXPECT_EQ(com1.lineSettings().baud, 9600u);
  // The BIOS parameter byte: 2400 baud (code 5 of 0-7), even parity, 1 stop bit, 7 data bits.
  Regs r = service(kFnInitialise, 0, Regs{.ax = 0xBA});
  // BAh is 101 11 0 10 in binary: speed 5, even parity, one stop bit, 7 data bits. 115200 / 2400 =
  // 48.
  EXPECT_EQ(divisorOf(machine, kCom1), 48);
  EXPECT_EQ(machine.in8(kCom1 + kUartLineControl), 0x1A);
  EXPECT_NE(r.ah() & kLsrThre, 0) << "line status in AH";
}

TEST_F(LineTest, SpeedCodeAboveTenIsRefused) {
  InstallSerialDriver(serial);
  FarPtr before = machine.getVector(kCom1Vector);
  InitPort(machine, 1, 11, 0, 8, 1);
  InitPort(machine, 1, 0xFFFF, 0, 8, 1);
  EXPECT_FALSE(serial.ports()[0].setUp());
  EXPECT_EQ(machine.getVector(kCom1Vector), before);
  // CL = 0Bh is speed code 11, the first one out of range.
  Regs r = service(kFnExtendedInitialise, 0, Regs{.cx = 0x030B});
  EXPECT_EQ(r.ah(), kFnExtendedInitialise) << "refused with registers unchanged";
  EXPECT_FALSE(serial.ports()[0].setUp());
  // A port already set up keeps its rate.
  InitPort(machine, 1, 4, 0, 8, 1);
  InitPort(machine, 1, 200, 0, 8, 1);
  EXPECT_EQ(divisorOf(machine, kCom1), 96);
}

TEST_F(LineTest, PortNumbersOutsideTheTable) {
  InstallSerialDriver(serial);
  // 257 is the telling case: less 1 it is 100h, whose low byte is 0, so a port number cut to a
  // byte would set up port 1.
  for (uint16_t port : {17, 257, 0xFFFF}) InitPort(machine, port, 10, 0, 8, 1);
  for (const PortEntry& p : serial.ports()) EXPECT_FALSE(p.setUp());
  InitPort(machine, 0, 10, 0, 8, 1);  // port 0 counts as 1
  EXPECT_TRUE(serial.ports()[0].setUp());
}

TEST_F(LineTest, ReceiveRingKeepsTheNewest4095) {
  installAndInit();
  std::string bytes;
  // The multiplier 7 runs through all 256 byte values, and i / 256 shifts each new block by one,
  // so a loss or a repeat of a whole block would show too.
  for (int i = 0; i < 4096; ++i) bytes.push_back(char(i * 7 + i / 256));
  modem1.inject(bytes);
  while (modem1.receivePending() != 0) run(1);
  // The modem has nothing pending by now, but the last bytes may still be on their way from the
  // UART to the ring.
  run();
  Regs r = service(kFnBufferStatus, 0);
  EXPECT_EQ(r.cx, 4095);
  std::string got;
  for (int i = 0; i < 4095; ++i) {
    r = service(kFnReceiveByte, 0);
    ASSERT_EQ(r.ah() & 0x80, 0);
    got.push_back(char(r.al()));
  }
  // A ring of 4096 bytes holds 4095. The 4096th arrival pushes out the oldest byte, so the first
  // one is missing and the rest are in order.
  EXPECT_EQ(got, bytes.substr(1));
  // Losing the oldest byte to an overflow is not recorded as an error.
  EXPECT_EQ(serial.errorByte(), 0);
  r = service(kFnReceiveByte, 0);
  EXPECT_NE(r.ah() & 0x80, 0);
  EXPECT_EQ(service(kFnBufferStatus, 0).al(), kSerialNothingReceived);
  modem1.inject("x");
  run();
  EXPECT_EQ(service(kFnReceiveByte, 0).al(), 'x');
  EXPECT_EQ(service(kFnBufferStatus, 0).al(), 0) << "a successful receive clears the error byte";
}

TEST_F(LineTest, PeekAndFlush) {
  installAndInit();
  modem1.inject("abc");
  run();
  // BX counts from the oldest waiting byte, so with three bytes waiting 0-2 are valid and 3 is the
  // first that fails.
  EXPECT_EQ(service(kFnPeek, 0, Regs{.bx = 0}).al(), 'a');
  EXPECT_EQ(service(kFnPeek, 0, Regs{.bx = 2}).al(), 'c');
  Regs r = service(kFnPeek, 0, Regs{.bx = 3});
  EXPECT_NE(r.ah() & 0x80, 0);
  EXPECT_EQ(serial.errorByte(), kSerialNothingReceived);
  EXPECT_EQ(service(kFnReceiveByte, 0).al(), 'a') << "peek takes nothing";
  service(kFnFlushInput, 0);
  EXPECT_EQ(service(kFnBufferStatus, 0).cx, 0);
  modem1.inject("z");
  run();
  // The ring must still work after a flush: the next byte read is the new one, not a leftover "b"
  // or "c".
  EXPECT_EQ(service(kFnReceiveByte, 0).al(), 'z');
}

TEST_F(LineTest, TransmitRingFillsWhileStalledAndDrainsInOrder) {
  installAndInit();
  // A stalled modem takes nothing from the UART, so sent bytes pile up in the ring.
  modem1.setStalled(true);
  std::string bytes;
  for (int i = 0; i < 1024; ++i) bytes.push_back(char('A' + i % 26));
  for (char c : bytes) {
    Regs r = service(kFnSendByte, 0, Regs{.ax = uint8_t(c)});
    ASSERT_EQ(r.ah() & 0x80, 0);
    ASSERT_EQ(r.al(), uint8_t(c));
  }
  // One byte is in the UART, the ring holds the most it can.
  EXPECT_EQ(service(kFnBufferStatus, 0).bx, 1023);
  modem1.setStalled(false);
  while (service(kFnBufferStatus, 0).bx != 0) run(1);
  // An empty ring does not mean an empty UART; the last byte still needs time to reach the modem.
  run();
  EXPECT_EQ(modem1.takeSent(), bytes);
}

TEST_F(LineTest, SendOnAFullRingGivesUpWhenCarrierIsGone) {
  installAndInit();
  modem1.setStalled(true);
  for (int i = 0; i < 1024; ++i) service(kFnSendByte, 0, Regs{.ax = 'a'});
  modem1.setCarrier(false);
  // The stalled line cannot free a slot, so this byte has nowhere to go. With the carrier gone the
  // call returns with a failure, and the count below shows that the queued bytes were left alone.
  Regs r = service(kFnSendByte, 0, Regs{.ax = 'b'});
  EXPECT_NE(r.ah() & 0x80, 0);
  EXPECT_EQ(service(kFnBufferStatus, 0).bx, 1023);
}

TEST_F(LineTest, SendBytesFromRegistersInOrder) {
  installAndInit();
  // BL, BH, CL, CH; AL says how many.
  Regs bytes{.bx = uint16_t('a' | 'b' << 8), .cx = uint16_t('c' | 'd' << 8)};
  bytes.setAl(4);
  EXPECT_EQ(service(kFnSendBytes, 0, bytes).ah() & 0x80, 0);
  // The service helper works on a copy of the registers, so BX and CX still hold the four letters
  // and only the count changes.
  bytes.setAl(2);
  service(kFnSendBytes, 0, bytes);
  bytes.setAl(0);
  service(kFnSendBytes, 0, bytes);
  run();
  // Counts of 4, 2 and 0 send "abcd", "ab" and nothing.
  EXPECT_EQ(modem1.takeSent(), "abcdab");

  // A stalled line: after the UART's byte the rest wait in the ring, as single sends do.
  modem1.setStalled(true);
  bytes.setAl(4);
  service(kFnSendBytes, 0, bytes);
  // One of the four bytes is in the UART and three are in the ring. The 1020 single sends that
  // follow bring it to 3 + 1020 = 1023, which is full.
  EXPECT_EQ(service(kFnBufferStatus, 0).bx, 3);
  // With the ring full and no carrier, what has no room is given up.
  for (int i = 0; i < 1020; ++i) service(kFnSendByte, 0, Regs{.ax = 'x'});
  modem1.setCarrier(false);
  EXPECT_NE(service(kFnSendBytes, 0, bytes).ah() & 0x80, 0);
  EXPECT_EQ(service(kFnBufferStatus, 0).bx, 1023);
  modem1.setStalled(false);
  while (service(kFnBufferStatus, 0).bx != 0) run(1);
  run();
  // None of the four bytes from the failed call got into the ring, and everything queued before it
  // still goes out in order.
  EXPECT_EQ(modem1.takeSent(), "abcd" + std::string(1020, 'x'));
}

TEST_F(LineTest, PortStatusReportsCarrier) {
  installAndInit();
  Regs r = service(kFnPortStatus, 0);
  EXPECT_EQ(r.cx, kPresenceSignature);
  EXPECT_NE(r.al() & kMsrDcd, 0);
  EXPECT_EQ(r.ah() & 0x80, 0);
  // 62h: the modem status alone, every other register as it was.
  Regs in{.bx = 0x1111, .cx = 0x2222, .si = 0x3333, .di = 0x4444};
  r = service(kFnModemStatus, 0, in);
  // AH went in as the function number, so a zero here was written by the call.
  EXPECT_EQ(r.ah(), 0);
  EXPECT_NE(r.al() & kMsrDcd, 0);
  EXPECT_EQ(r.bx, in.bx);
  EXPECT_EQ(r.cx, in.cx);
  EXPECT_EQ(r.si, in.si);
  EXPECT_EQ(r.di, in.di);
  modem1.setCarrier(false);
  run();
  EXPECT_EQ(service(kFnPortStatus, 0).al() & kMsrDcd, 0);
  EXPECT_EQ(service(kFnModemStatus, 0).al() & kMsrDcd, 0);
}

TEST_F(LineTest, RemovalRestoresVectorsAndLeavesDtrOn) {
  FarPtr service14 = machine.getVector(kSerialServiceVector);
  FarPtr irq4 = machine.getVector(kCom1Vector);
  installAndInit();
  RemoveSerialDriver(machine);
  EXPECT_EQ(machine.getVector(kSerialServiceVector), service14);
  EXPECT_EQ(machine.getVector(kCom1Vector), irq4);
  // Many modems hang up when DTR drops, so removing the driver must not end the call.
  EXPECT_TRUE(modem1.dtr());
  EXPECT_EQ(machine.in8(kCom1 + kUartModemControl) & kMcrDtr, kMcrDtr);
  // The vector no longer leads to the driver, so the UART must not raise interrupts any more.
  EXPECT_EQ(machine.in8(kCom1 + kUartInterruptEnable), 0);
  // Installed again, the port is set up afresh.
  installAndInit();
  EXPECT_EQ(machine.getVector(kCom1Vector), serial.portEntry(0));
  modem1.inject("k");
  run();
  EXPECT_EQ(service(kFnReceiveByte, 0).al(), 'k');
}

TEST_F(LineTest, PortsSharingAnIrq) {
  // COM3 shares IRQ 4 with COM1.
  vpc::LoopbackModem modem3;
  vpc::Uart8250 com3(machine, pic, 0x3E8, 4);
  com3.attachLine(&modem3);
  FarPtr irq4 = machine.getVector(kCom1Vector);
  installAndInit(1);
  InitPort(machine, 3, 10, 0, 8, 1);
  // The port set up second saves the first port's entry as its previous handler, which makes a
  // chain on the shared vector.
  EXPECT_EQ(serial.ports()[2].previous, serial.portEntry(0));
  // Both lines deliver at once; neither request may be lost on the shared line.
  for (int round = 0; round < 3; ++round) {
    modem1.inject("one");
    modem3.inject("three");
    // The controller reacts to a rising edge. While one UART holds the shared line high, a request
    // from the other makes no new edge, so a handler that served just one of them could leave the
    // line stuck.
    run(200);
  }
  // Three rounds of 3 and 5 bytes give 9 and 15.
  EXPECT_EQ(service(kFnBufferStatus, 0).cx, 9);
  EXPECT_EQ(service(kFnBufferStatus, 2).cx, 15);
  RemoveSerialDriver(machine);
  // Port 3 saved port 1's entry and port 1 saved the original. Restoring port 1 first would leave
  // the vector on the driver's own entry.
  EXPECT_EQ(machine.getVector(kCom1Vector), irq4) << "removal unwinds in reverse order";
}

TEST_F(LineTest, UnclaimedInterruptChainsToThePreviousHandler) {
  int calls = 0;
  FarPtr other = machine.registerHandler("other irq 3", [&](Regs&) {
    ++calls;
    // A handler that is chained to has to end the interrupt itself; without this the controller
    // would hold back further requests on IRQ 3.
    machine.out8(vpc::kMasterCommand, vpc::kOcw2NonSpecificEoi);
  });
  // This must come before the port is set up, since set-up saves whatever handler it finds as the
  // previous one.
  machine.setVector(kCom2Vector, other);
  installAndInit(2);
  pic.setLine(3, true, 5);  // another device on IRQ 3
  run();
  EXPECT_EQ(calls, 1);
  // The line has to drop first, so that the port's own request can raise it again.
  pic.setLine(3, false, 5);
  modem2.inject("q");
  run();
  EXPECT_EQ(calls, 1) << "the previous handler is not called when the port had work";
  EXPECT_EQ(service(kFnReceiveByte, 1).al(), 'q');
}

TEST_F(LineTest, BlockSetUpAndRingSizes) {
  InstallSerialDriver(serial);
  FarPtr block{0x0900, 0};
  // Builds the 13-byte set-up block: the IRQ at offset 6, then the base, receive ring size and
  // transmit ring size as words, low byte first. The six fixed bytes in front stand for 7 data
  // bits, even parity, 1 stop bit and speed code 7, as the 1Ah and the divisor 12 below confirm.
  auto writeBlock = [&](uint8_t irq, uint16_t base, uint16_t rx, uint16_t tx) {
    uint8_t b[13] = {0, 2, 0, 2, 7, 0, irq, uint8_t(base), uint8_t(base >> 8),
                     uint8_t(rx), uint8_t(rx >> 8), uint8_t(tx), uint8_t(tx >> 8)};
    machine.writeBlock(block, b, sizeof b);
  };
  // ES:DI points the service at the block.
  Regs es{.di = block.off, .es = block.seg};
  writeBlock(16, 0x2F8, 100, 20);  // no IRQ 16
  service(kFnSetUpFromBlock, 1, es);
  EXPECT_FALSE(serial.ports()[1].setUp());
  writeBlock(3, 0x2F8, 0, 20);  // a ring of 0 bytes cannot hold anything
  service(kFnSetUpFromBlock, 1, es);
  EXPECT_FALSE(serial.ports()[1].setUp());
  EXPECT_EQ(service(kFnBufferStatus, 1).al(), kSerialNoRingMemory);
  writeBlock(3, 0x2F8, 100, 20);
  Regs r = service(kFnSetUpFromBlock, 1, es);
  EXPECT_TRUE(serial.ports()[1].setUp());
  EXPECT_EQ(machine.in8(0x2F8 + kUartLineControl), 0x1A);
  EXPECT_EQ(divisorOf(machine, 0x2F8), 12);
  r = service(kFnBufferStatus, 1);
  // The successful set-up also clears the error left by the failed one.
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(r.dx, 20);
  EXPECT_EQ(r.si, 100);
  modem2.inject(std::string(150, 'r'));
  run(400);
  // 150 bytes go into a ring of 100, which keeps one slot free and so holds 99.
  EXPECT_EQ(service(kFnBufferStatus, 1).cx, 99);
}

TEST_F(LineTest, ExplicitSetUpNeverLeavesTheDivisorLatchOpen) {
  InstallSerialDriver(serial);
  // 83h is 8 data bits with DLAB set as well. Speed code 9 in SI is 38400 baud, a divisor of 3.
  Regs r = service(kFnSetUpExplicit, 0, Regs{.ax = 0x83, .bx = kCom1, .cx = 4, .si = 9});
  EXPECT_EQ(r.ah(), 0x03);
  EXPECT_EQ(divisorOf(machine, kCom1), 3);
  // With the latch left open, the data register would be the divisor's low byte and neither letter
  // would arrive.
  modem1.inject("ok");
  run();
  EXPECT_EQ(service(kFnReceiveByte, 0).al(), 'o');
  EXPECT_EQ(service(kFnReceiveByte, 0).al(), 'k');
}

TEST_F(LineTest, RingAllocationFailure) {
  InstallSerialDriver(serial);
  // DOS function 48h allocates memory. A request for FFFFh paragraphs cannot be met, so it fails
  // and returns the size of the largest free block in BX.
  auto largest = [&] {
    Regs r{.ax = 0x4800, .bx = 0xFFFF};
    machine.int86(0x21, r);
    return r.bx;
  };
  // Leave room for the receive ring (256 paragraphs) but not for both.
  Regs take{.ax = 0x4800, .bx = uint16_t(largest() - 300)};
  // At most 300 paragraphs stay free. The receive ring takes 4096 / 16 = 256 and the transmit ring
  // 1024 / 16 = 64, together 320, so the second allocation fails.
  machine.int86(0x21, take);
  ASSERT_FALSE(take.carry());
  // Measured after the big block is taken, so that the last check can show a leaked receive ring.
  uint16_t free = largest();
  FarPtr irq4 = machine.getVector(kCom1Vector);
  InitPort(machine, 1, 10, 0, 8, 1);
  EXPECT_FALSE(serial.ports()[0].setUp());
  EXPECT_EQ(machine.getVector(kCom1Vector), irq4);
  EXPECT_EQ(machine.in8(kCom1 + kUartModemControl), 0) << "the UART is not programmed";
  EXPECT_EQ(service(kFnBufferStatus, 0).al(), kSerialNoRingMemory);
  EXPECT_EQ(largest(), free) << "the receive ring is given back";
}

}  // namespace
}  // namespace mv::test
