/*
 * Drives an emulated 8250 UART through its I/O ports, as a DOS driver would, and checks what
 * reaches the modem, the interrupt controller and the clock. Each test gets a fresh fixture with a
 * manual clock, machine, PIC pair and loopback modem. Port reads and writes go through the machine
 * to the UART; the tests act on the far side by injecting bytes or moving modem lines, then run a
 * delivery point so the UART picks the change up. Many register reads have side effects (IIR, LSR,
 * MSR and RBR), so the order of the expectations is part of each test. Time moves only on the
 * manual clock, which makes frame timing checkable to the microsecond.
 */
#include "platform/uart/uart8250.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/host/loopback_modem.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"

namespace vpc {
namespace {

constexpr uint16_t kCom1 = kComPorts[0].base;
// The first PIC's IRQs 0-7 sit at vectors 08h-0Fh, so IRQ 4 arrives at 0Ch.
constexpr uint8_t kCom1Vector = 0x08 + 4;
// Serves both as a bit of the request register and as a bit of the mask register.
constexpr uint8_t kIrq4Bit = 1 << 4;

// Member order matters: the UART holds a pointer to the modem and is built on the machine and PIC,
// so it is declared last and destroyed first.
struct UartTest : ::testing::Test {
  ManualClock clock;
  Machine machine{clock};
  PicPair pic{machine};
  LoopbackModem modem;
  Uart8250 uart{machine, pic, kCom1, 4};

  UartTest() { uart.attachLine(&modem); }

  uint8_t in(uint16_t reg) { return machine.in8(uint16_t(kCom1 + reg)); }
  void out(uint16_t reg, uint8_t v) { machine.out8(uint16_t(kCom1 + reg), v); }
  // Opens the latch with DLAB, writes both halves, then restores LCR with DLAB clear, which is the
  // write that publishes the settings. Divisor 0x0180 goes out as DLM 0x01 and DLL 0x80. Pass lcr
  // without bit 7, or offsets 0 and 1 stay on the latch.
  void program(uint16_t divisor, uint8_t lcr) {
    out(kUartLcr, uint8_t(lcr | kLcrDlab));
    out(kUartDlm, uint8_t(divisor >> 8));
    out(kUartDll, uint8_t(divisor));
    out(kUartLcr, lcr);
  }
  // Reads MSR until its deltas are gone, so a test starts from a quiet modem status.
  void settle() {
    // Brings pending line changes into MSR first, so that the single read below clears them too.
    machine.deliveryPoint();
    in(kUartMsr);
    // Reading LSR drops any leftover error bits.
    in(kUartLsr);
  }
};

TEST_F(UartTest, ResetStateAndNoFifo) {
  EXPECT_EQ(in(kUartIir), kIirNoInterrupt);
  EXPECT_EQ(in(kUartLsr), kLsrThre | kLsrTemt);
  out(kUartFcr, 0xC7);  // a 16550 driver enabling FIFOs: ignored, IIR bits 7-6 stay 0
  EXPECT_EQ(in(kUartIir), kIirNoInterrupt);
  out(kUartIer, 0xFF);
  EXPECT_EQ(in(kUartIer), 0x0F) << "IER bits 7-4 read 0";
  out(kUartMcr, 0xFF);
  EXPECT_EQ(in(kUartMcr), 0x1F) << "MCR bits 7-5 read 0";
  out(kUartMcr, 0);
  out(kUartScr, 0x5A);
  EXPECT_EQ(in(kUartScr), 0x5A);
  EXPECT_EQ(uart.base(), 0x3F8);
  EXPECT_EQ(kComPorts[1].base, 0x2F8);
  EXPECT_EQ(kComPorts[3].irq, 3);
}

TEST_F(UartTest, DivisorLatchBehindDlab) {
  struct Case {
    uint16_t divisor;
    uint32_t baud;
  };
  // The rate is 115200 / divisor in whole bauds: 115200 / 1047 is 110.03, reported as 110. 1047
  // (0x0417) is also the one case with a nonzero high byte.
  for (Case c : {Case{96, 1200}, Case{2, 57600}, Case{1047, 110}, Case{12, 9600}, Case{1, 115200}}) {
    SCOPED_TRACE(c.divisor);
    // IER shares offset 1 with DLM. Setting it beforehand shows that the divisor's high byte does
    // not leak into it.
    out(kUartIer, 0x05);
    program(c.divisor, 0x03);
    EXPECT_EQ(modem.lineSettings().baud, c.baud);
    EXPECT_EQ(modem.lineSettings().divisor, c.divisor);
    // With DLAB clear, offsets 0 and 1 are RBR and IER again; with DLAB set, the latch reads back.
    EXPECT_EQ(in(kUartIer), 0x05);
    out(kUartLcr, 0x83);
    EXPECT_EQ(in(kUartDll), c.divisor & 0xFF);
    EXPECT_EQ(in(kUartDlm), c.divisor >> 8);
    EXPECT_EQ(in(kUartLsr) & kLsrDr, 0) << "reading DLL is not a receive";
    out(kUartLcr, 0x03);
    EXPECT_TRUE(modem.takeSent().empty()) << "writing DLL sends nothing";
  }
}

TEST_F(UartTest, LineHearsSettingsOnlyWhenDlabIsCleared) {
  // 0x0180 is 384, and 115200 / 384 = 300. The count runs from the modem's construction, so
  // attaching the line must not add to it.
  program(0x0180, 0x03);  // 300 baud: DLM and DLL both change
  EXPECT_EQ(modem.lineSettingsChanges(), 1) << "no half-written divisor reaches the line";
  EXPECT_EQ(modem.lineSettings().baud, 300u);
  program(0x0180, 0x03);
  EXPECT_EQ(modem.lineSettingsChanges(), 1) << "unchanged settings are not repeated";
}

TEST_F(UartTest, LineControlValues) {
  struct Case {
    uint8_t lcr;
    int dataBits;
    char parity;
    int stopBits;
  };
  // Bits 0-1 give 5 to 8 data bits, bit 2 the longer stop, bit 3 turns parity on, bit 4 picks even
  // and bit 5 makes parity constant. Hence 0x2B is mark and 0x3B is space, while 0x12 has bit 4
  // set but parity off and still reads as 'N'. 0x04 reports 2 stop bits, although its frame is
  // timed with 1.5.
  const Case cases[] = {
      {0x03, 8, 'N', 1}, {0x1A, 7, 'E', 1}, {0x0A, 7, 'O', 1}, {0x07, 8, 'N', 2},
      {0x04, 5, 'N', 2}, {0x2B, 8, 'M', 1}, {0x3B, 8, 'S', 1}, {0x12, 7, 'N', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "LCR " << std::hex << int(c.lcr));
    program(12, c.lcr);
    EXPECT_EQ(in(kUartLcr), c.lcr);
    const LineSettings& s = modem.lineSettings();
    EXPECT_EQ(s.dataBits, c.dataBits);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.stopBits, c.stopBits);
  }
  // Bit 6 is break. It takes effect on a plain LCR write, with no divisor access around it.
  out(kUartLcr, 0x43);
  EXPECT_TRUE(modem.breakOn());
  out(kUartLcr, 0x03);
  EXPECT_FALSE(modem.breakOn());
}

// Loopback makes every source available at once: an overrun, a received byte, THR empty and a
// modem status change.
TEST_F(UartTest, InterruptIdentificationPriority) {
  out(kUartMcr, kMcrLoop);
  // Entering loopback swaps the modem's live inputs for the UART's own idle outputs, which sets
  // deltas. Unless they are cleared here, the exact MSR value expected below would carry extra
  // bits.
  settle();
  out(kUartIer, kIerErbfi | kIerEtbei | kIerElsi | kIerEdssi);
  out(kUartThr, 'a');
  out(kUartThr, 'b');              // overruns 'a' in RBR
  out(kUartMcr, kMcrLoop | kMcrDtr);  // DSR follows DTR: DDSR
  // From here each source is removed by its own action, uncovering the next: LSR read for line
  // status, RBR read for data, IIR read for THRE, MSR read for modem status.
  EXPECT_EQ(in(kUartIir), kIirLineStatus);
  EXPECT_EQ(in(kUartIir), kIirLineStatus) << "THRE below it is not acknowledged either";
  EXPECT_EQ(in(kUartLsr), kLsrOe | kLsrDr | kLsrThre | kLsrTemt);
  EXPECT_EQ(in(kUartLsr), kLsrDr | kLsrThre | kLsrTemt) << "errors clear on LSR read";
  EXPECT_EQ(in(kUartIir), kIirReceivedData);
  EXPECT_EQ(in(kUartRbr), 'b');
  EXPECT_EQ(in(kUartIir), kIirThre);
  EXPECT_EQ(in(kUartIir), kIirModemStatus) << "reading IIR acknowledged THRE";
  EXPECT_EQ(in(kUartMsr), kMsrDsr | kMsrDdsr);
  EXPECT_EQ(in(kUartIir), kIirNoInterrupt);
  EXPECT_EQ(in(kUartMsr), kMsrDsr);
}

TEST_F(UartTest, TransmitterEmptyInterrupt) {
  out(kUartIer, kIerEtbei);
  EXPECT_EQ(in(kUartIir), kIirThre) << "enabling ETBEI with THR empty raises THRE";
  EXPECT_EQ(in(kUartIir), kIirNoInterrupt);
  out(kUartIer, kIerEtbei);
  EXPECT_EQ(in(kUartIir), kIirNoInterrupt) << "only enabling it does";
  out(kUartThr, 'x');
  EXPECT_EQ(modem.takeSent(), "x");
  EXPECT_EQ(in(kUartLsr), kLsrThre | kLsrTemt);
  EXPECT_EQ(in(kUartIir), kIirThre) << "THR drained into the line";
  out(kUartThr, 'y');  // writing THR clears it and the drain raises it again
  // ETBEI was already on, so this write raises nothing; the THRE seen below comes from 'y'
  // draining.
  out(kUartIer, kIerEtbei | kIerErbfi);
  modem.inject("r");
  machine.deliveryPoint();
  EXPECT_EQ(in(kUartIir), kIirReceivedData);
  EXPECT_EQ(in(kUartRbr), 'r');
  EXPECT_EQ(in(kUartIir), kIirThre) << "still pending: IIR had reported received data";
  EXPECT_EQ(in(kUartIir), kIirNoInterrupt);
}

TEST_F(UartTest, ModemStatusDeltas) {
  struct Case {
    const char* what;
    // A pointer to the modem's setter, so one loop can drive four different lines.
    void (LoopbackModem::*set)(bool);
    bool on;
    uint8_t line;
    uint8_t delta;
  };
  // The cases build on each other through `lines`, so their order matters. Ring start has delta 0
  // because only the trailing edge of RI is latched (TERI); the level shows in MSR but raises no
  // interrupt.
  const Case cases[] = {
      {"carrier drops", &LoopbackModem::setCarrier, false, kMsrDcd, kMsrDdcd},
      {"carrier returns", &LoopbackModem::setCarrier, true, kMsrDcd, kMsrDdcd},
      {"DSR drops", &LoopbackModem::setDsr, false, kMsrDsr, kMsrDdsr},
      {"CTS drops", &LoopbackModem::setCts, false, kMsrCts, kMsrDcts},
      {"ring starts", &LoopbackModem::setRi, true, kMsrRi, 0},
      {"ring ends", &LoopbackModem::setRi, false, kMsrRi, kMsrTeri},
  };
  settle();
  uint8_t lines = kMsrDcd | kMsrDsr | kMsrCts;
  EXPECT_EQ(in(kUartMsr), lines) << "the modem starts connected";
  out(kUartIer, kIerEdssi);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (modem.*c.set)(c.on);
    machine.deliveryPoint();
    lines = c.on ? uint8_t(lines | c.line) : uint8_t(lines & ~c.line);
    EXPECT_EQ(in(kUartIir), c.delta ? kIirModemStatus : kIirNoInterrupt);
    EXPECT_EQ(in(kUartMsr), lines | c.delta);
    EXPECT_EQ(in(kUartMsr), lines) << "deltas clear on MSR read";
    EXPECT_EQ(in(kUartIir), kIirNoInterrupt);
  }
  // DSR and CTS were already dropped by the cases above, so carrier is the one line left to fall
  // and DDCD the only delta.
  uart.attachLine(nullptr);
  EXPECT_EQ(in(kUartMsr), kMsrDdcd) << "nothing attached: no carrier";
  out(kUartThr, 'z');
  EXPECT_EQ(in(kUartLsr), kLsrThre | kLsrTemt) << "bytes sent to nothing vanish";
  EXPECT_TRUE(modem.takeSent().empty());
}

TEST_F(UartTest, Out2GatesTheIrqLine) {
  // The tests look at IRR, which shows a request even while the IRQ is masked, so no handler or
  // unmasking is needed.
  out(kUartIer, kIerEtbei);  // THRE pending from now on
  EXPECT_EQ(pic.master().irr & kIrq4Bit, 0);
  out(kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_NE(pic.master().irr & kIrq4Bit, 0);
  EXPECT_TRUE(modem.dtr());
  EXPECT_TRUE(modem.rts());
  out(kUartMcr, kMcrDtr | kMcrRts | kMcrOut1);
  EXPECT_EQ(pic.master().irr & kIrq4Bit, 0) << "OUT1 does not gate it";
  out(kUartMcr, kMcrOut2 | kMcrLoop);
  EXPECT_EQ(pic.master().irr & kIrq4Bit, 0) << "loopback holds OUT2 inactive";
  out(kUartMcr, kMcrOut2);
  EXPECT_NE(pic.master().irr & kIrq4Bit, 0);
  in(kUartIir);
  EXPECT_EQ(pic.master().irr & kIrq4Bit, 0) << "acknowledged before the CPU took it";
}

TEST_F(UartTest, SharedIrqLineStaysUpWhileEitherUartRequests) {
  // COM3 uses IRQ 4 as well. The request must be the OR of both UARTs: one going quiet may not
  // lower it for the other.
  Uart8250 com3(machine, pic, kComPorts[2].base, kComPorts[2].irq);
  for (uint16_t base : {kCom1, kComPorts[2].base}) {
    machine.out8(uint16_t(base + kUartMcr), kMcrOut2);
    machine.out8(uint16_t(base + kUartIer), kIerEtbei);
  }
  EXPECT_NE(pic.master().irr & kIrq4Bit, 0);
  in(kUartIir);  // COM1 acknowledged; COM3 still holds the line
  EXPECT_NE(pic.master().irr & kIrq4Bit, 0);
  machine.in8(uint16_t(kComPorts[2].base + kUartIir));
  EXPECT_EQ(pic.master().irr & kIrq4Bit, 0);
}

// A driver's receive path: the IRQ 4 handler drains the UART by IIR and acknowledges the PIC.
TEST_F(UartTest, InterruptDrivenReceiveThroughPic) {
  std::string got;
  int interrupts = 0;
  machine.setVector(kCom1Vector, machine.registerHandler("com1", [&](Regs&) {
    ++interrupts;
    // Bit 0 of IIR is set when nothing is pending, so the loop runs until the UART has no more to
    // report.
    for (uint8_t id = in(kUartIir); !(id & kIirNoInterrupt); id = in(kUartIir)) {
      if ((id & kIirIdMask) == kIirReceivedData) got.push_back(char(in(kUartRbr)));
    }
    // Without the EOI the in-service bit would stay set and hold back later IRQ 4 requests.
    machine.out8(kMasterCommand, kOcw2NonSpecificEoi);
  }));
  out(kUartIer, kIerErbfi);
  out(kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  // Unmasks IRQ 4 alone and keeps the other mask bits. The vector is already installed by now.
  machine.out8(kMasterData, uint8_t(machine.in8(kMasterData) & ~kIrq4Bit));

  std::string burst(5000, '\0');
  // Steps of 7 pass through all 256 byte values before repeating, so a lost or swapped byte shows
  // up.
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = char(i * 7);
  modem.inject(burst);
  machine.deliveryPoint();
  EXPECT_EQ(got, burst) << "every byte, in order, none lost";
  EXPECT_EQ(modem.receivePending(), 0u);
  EXPECT_EQ(pic.master().isr, 0) << "EOI sent";

  // A byte the caller sends later: the idle machine jumps the manual clock to it.
  got.clear();
  uint64_t at = clock.nowMicros() + 3'000'000;
  modem.injectAt(at, "late");
  // The bound ends the test if the bytes never arrive.
  for (int i = 0; i < 100000 && got.size() < 4; ++i) machine.deliveryPoint();
  EXPECT_EQ(got, "late");
  EXPECT_EQ(clock.nowMicros(), at);
  EXPECT_GE(interrupts, 2);
  EXPECT_GE(machine.stats().sleeps, 1u);
}

// A driver's transmit path on a paced line: the first byte goes straight to THR, the rest from
// the THRE interrupt, each as the previous one moves into the shift register.
TEST_F(UartTest, InterruptDrivenPacedTransmit) {
  const std::string text(200, 'T');
  // Byte 0 is written by hand below, so the handler starts at 1.
  size_t next = 1;
  machine.setVector(kCom1Vector, machine.registerHandler("com1", [&](Regs&) {
    for (uint8_t id = in(kUartIir); !(id & kIirNoInterrupt); id = in(kUartIir)) {
      if ((id & kIirIdMask) == kIirThre && next < text.size()) out(kUartThr, uint8_t(text[next++]));
    }
    machine.out8(kMasterCommand, kOcw2NonSpecificEoi);
  }));
  uart.setTransmitPacing(true);
  program(2, 0x03);
  out(kUartMcr, kMcrDtr | kMcrRts | kMcrOut2);
  out(kUartIer, kIerEtbei);
  // Enabling ETBEI has just raised THRE. Acknowledging it before IRQ 4 is unmasked keeps the
  // handler from sending text[1] ahead of text[0].
  in(kUartIir);
  machine.out8(kMasterData, uint8_t(machine.in8(kMasterData) & ~kIrq4Bit));
  // The expected span is 34722.2 µs rounded up once, to 34723. Rounding each 173.6 µs frame up to
  // 174 would give 34800.
  uint64_t start = clock.nowMicros();
  out(kUartThr, uint8_t(text[0]));
  for (int i = 0; i < 1000000; ++i) {
    bool idle = in(kUartLsr) & kLsrTemt;
    // TEMT alone could be seen before the handler has supplied the next byte, so the end of the
    // text is required too.
    if (idle && next == text.size()) break;
  }
  EXPECT_EQ(modem.takeSent(), text);
  // 200 frames of 10 bits at 57600 baud, back to back.
  EXPECT_EQ(clock.nowMicros() - start, uint64_t(std::ceil(200 * 10 * 2 * 1e6 / 115200)));
}

TEST_F(UartTest, ReceivedByteWaitsOnTheLineUntilRbrIsFree) {
  modem.inject("abc");
  for (int i = 0; i < 5; ++i) machine.deliveryPoint();
  EXPECT_EQ(modem.receivePending(), 2u);
  EXPECT_EQ(in(kUartLsr), kLsrDr | kLsrThre | kLsrTemt) << "no overrun from the line";
  // No delivery point runs in this drain: the port reads alone must bring in the next byte once
  // RBR is free.
  std::string got;
  while (in(kUartLsr) & kLsrDr) got.push_back(char(in(kUartRbr)));
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(in(kUartRbr), 'c') << "RBR keeps its last byte";
}

TEST_F(UartTest, LoopbackMode) {
  out(kUartMcr, kMcrDtr | kMcrRts);
  EXPECT_TRUE(modem.dtr());
  settle();
  // Injected after settle(), whose delivery point would otherwise move the 'f' into RBR before
  // loopback starts.
  modem.inject("from line");
  out(kUartMcr, kMcrLoop | kMcrDtr | kMcrRts | kMcrOut1 | kMcrOut2);
  EXPECT_FALSE(modem.dtr()) << "outputs held inactive towards the line";
  EXPECT_FALSE(modem.rts());
  // Loopback wires RTS to CTS, DTR to DSR, OUT1 to RI and OUT2 to DCD. The mask leaves out the
  // deltas, and the read clears them for the next check.
  EXPECT_EQ(in(kUartMsr) & 0xF0, kMsrCts | kMsrDsr | kMsrRi | kMsrDcd);
  // Only RTS stays on, so DSR, RI and DCD fall together and each leaves its delta.
  out(kUartMcr, kMcrLoop | kMcrRts);
  EXPECT_EQ(in(kUartMsr), kMsrCts | kMsrDdsr | kMsrTeri | kMsrDdcd);
  out(kUartThr, 'L');
  machine.deliveryPoint();
  EXPECT_EQ(in(kUartLsr), kLsrDr | kLsrThre | kLsrTemt);
  EXPECT_EQ(in(kUartRbr), 'L');
  EXPECT_EQ(modem.takeSent(), "");
  EXPECT_EQ(modem.receivePending(), 9u) << "the line is cut off, not drained";
  out(kUartMcr, kMcrDtr | kMcrRts);
  EXPECT_TRUE(modem.dtr());
  machine.deliveryPoint();
  EXPECT_EQ(in(kUartRbr), 'f');
}

TEST_F(UartTest, StalledLineKeepsThrFull) {
  out(kUartIer, kIerEtbei);
  // Takes the THRE raised by enabling ETBEI, so the one seen at the end can only come from 'x'
  // draining.
  in(kUartIir);
  modem.setStalled(true);
  out(kUartThr, 'x');
  for (int i = 0; i < 1000; ++i) machine.deliveryPoint();
  EXPECT_EQ(in(kUartLsr) & (kLsrThre | kLsrTemt), 0);
  EXPECT_EQ(in(kUartIir), kIirNoInterrupt);
  EXPECT_EQ(modem.sent(), "");
  modem.setStalled(false);
  machine.deliveryPoint();
  EXPECT_EQ(in(kUartLsr), kLsrThre | kLsrTemt);
  EXPECT_EQ(in(kUartIir), kIirThre);
  EXPECT_EQ(modem.takeSent(), "x");
}

TEST_F(UartTest, StatusPollingAloneLetsTheMachineIdle) {
  // No delivery point is called: port reads alone must lead the machine to sleep.
  for (int i = 0; i < 2000; ++i) {
    in(kUartLsr);
    in(kUartMsr);
    in(kUartIir);
  }
  EXPECT_GE(machine.stats().sleeps, 1u);
}

TEST_F(UartTest, PacedTransmitTakesFrameTimeOnTheMachineClock) {
  struct Case {
    uint16_t divisor;
    uint8_t lcr;
    double frameMicros;
  };
  // Frame time is bits per frame × divisor × 1e6 / 115200, with the start bit counted: 7E1 is
  // 1+7+1+1 = 10, 8O2 is 1+8+1+2 = 12, and 5 data bits with 1.5 stops are 7.5.
  const Case cases[] = {
      {96, 0x03, 10 * 96 * 1e6 / 115200},   // 1200 8N1
      {2, 0x1A, 10 * 2 * 1e6 / 115200},     // 57600 7E1
      {12, 0x0F, 12 * 12 * 1e6 / 115200},   // 9600 8O2
      {96, 0x04, 7.5 * 96 * 1e6 / 115200},  // 5 bits, 1.5 stop bits
  };
  uart.setTransmitPacing(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " LCR " << std::hex << int(c.lcr));
    // Starts each case at an odd offset, so timing has to run from the write and not from a
    // multiple of the frame.
    clock.advanceMicros(123);
    program(c.divisor, c.lcr);
    EXPECT_DOUBLE_EQ(uart.frameMicros(), c.frameMicros);
    const std::string text = "paced line";
    uint64_t start = clock.nowMicros();
    // Write as a polling driver does; the idle machine jumps to the end of each frame.
    for (char ch : text) {
      while (!(in(kUartLsr) & kLsrThre)) {
      }
      out(kUartThr, uint8_t(ch));
    }
    // THRE returns while the last byte is still shifting out; TEMT marks the true end.
    while (!(in(kUartLsr) & kLsrTemt)) {
    }
    // Rounds the total, not each frame: 10 × 8333.33 gives 83334. The small subtraction keeps
    // whole results whole, as 10 × 1250 could otherwise land just above 12500 and round to 12501.
    uint64_t expected = uint64_t(std::ceil(c.frameMicros * double(text.size()) - 1e-6));
    EXPECT_EQ(clock.nowMicros() - start, expected);
    EXPECT_EQ(modem.takeSent(), text);
  }
  // One frame exactly: TEMT comes back at its end, not before.
  program(96, 0x03);
  uint64_t start = clock.nowMicros();
  out(kUartThr, 'x');
  EXPECT_EQ(in(kUartLsr), kLsrThre) << "THR moved on; the shift register is busy";
  // 8333.33 µs rounds up to 8334, so the transmitter is still busy at 8333 and empty one
  // microsecond later.
  EXPECT_EQ(uart.nextEventMicros(), start + 8334);
  clock.advanceMicros(8333);
  EXPECT_EQ(in(kUartLsr), kLsrThre);
  clock.advanceMicros(1);
  EXPECT_EQ(in(kUartLsr), kLsrThre | kLsrTemt);
}

}  // namespace
}  // namespace vpc
