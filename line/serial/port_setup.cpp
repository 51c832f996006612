// Port set-up and line programming: functions 00h, 04h, 07h, 09h and the query 08h.

#include "line/serial/serial_driver.h"

#include "line/dosfile/dos_abi.h"
#include "line/serial/uart_access.h"
#include "line/serial/uart_registers.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"

namespace mv {

using vpc::Regs;

namespace {
constexpr uint32_t kParagraph = 16;
constexpr int kFirstPortWithoutDefaults = 4;  // 00h and 04h serve ports 1-4
constexpr int kPortsWithBlockSetUp = 15;       // 07h and 09h serve ports 1-15
// A ring needs room for one byte beside the gap that tells full from empty.
constexpr uint16_t kSmallestRing = 2;
constexpr uint8_t kUnknownSpeedCode = 0xFF;

// Parameter block of function 07h: byte offsets.
enum BlockOffset : uint16_t {
  // The byte at offset 0 is not read here. The last field is a word at 11, so the block spans 13
  // bytes.
  kBlockParity = 1,
  kBlockStopBits = 2,    // stop bits - 1
  kBlockDataBits = 3,    // data bits - 5
  kBlockSpeed = 4,
  kBlockIrq = 6,
  kBlockBase = 7,        // 16-bit little-endian
  kBlockReceiveSize = 9, // 16-bit
  kBlockTransmitSize = 11,
};

// BIOS parameter byte of function 00h: bits 7-5 speed, 4-3 parity, 2 stop bits, 1-0 word length.
uint8_t parityFromBiosBits(uint8_t bits) {
  // The caller's shift leaves the speed bits above the parity bits, hence the mask. Both 0 and 2
  // mean no parity.
  switch (bits & 0x3) {
    case 0x1: return kParityOdd;
    case 0x3: return kParityEven;
    default: return kParityNone;
  }
}
}  // namespace

// Splits AL into line parameters: E3h gives speed code 7, no parity, stop code 0 and word code 3.
// The ring sizes are left to Placement's own defaults.
void SerialDriver::fnInitialise(Regs& r, int index) {
  if (index >= kFirstPortWithoutDefaults) return;
  uint8_t al = r.al();
  LineParams lp;
  lp.speed = uint8_t(al >> 5);
  lp.parity = parityFromBiosBits(uint8_t(al >> 3));
  lp.stopCode = uint8_t((al >> 2) & 1);
  lp.wordCode = uint8_t(al & kLcrWordLengthMask);
  Placement p{kDefaultPorts[index].base, kDefaultPorts[index].irq};
  setUpAndProgram(r, index, p, lp);
}

void SerialDriver::fnExtendedInitialise(Regs& r, int index) {
  if (index >= kFirstPortWithoutDefaults) return;
  // The registers carry parity, stop code, word code and speed code, in the order function 07h
  // reads them from its block.
  LineParams lp{r.bh(), r.bl(), r.ch(), r.cl()};
  if (lp.speed > kMaxSpeedCode) return;  // no rate to program: refused
  Placement p{kDefaultPorts[index].base, kDefaultPorts[index].irq};
  setUpAndProgram(r, index, p, lp);
}

void SerialDriver::fnSetUpFromBlock(Regs& r, int index) {
  if (index >= kPortsWithBlockSetUp) return;
  vpc::FarPtr block{r.es, r.di};
  // Offsets are added in 16 bits, so a block near the end of its segment wraps to the segment's
  // start.
  auto byteAt = [&](uint16_t off) { return m_.read8(vpc::FarPtr{block.seg, uint16_t(block.off + off)}); };
  auto wordAt = [&](uint16_t off) { return m_.read16(vpc::FarPtr{block.seg, uint16_t(block.off + off)}); };
  LineParams lp{byteAt(kBlockParity), byteAt(kBlockStopBits), byteAt(kBlockDataBits), byteAt(kBlockSpeed)};
  Placement p{wordAt(kBlockBase), byteAt(kBlockIrq), wordAt(kBlockReceiveSize), wordAt(kBlockTransmitSize)};
  if (lp.speed > kMaxSpeedCode) return;
  // Base and interrupt matter only for a new port. One that is already hooked keeps its stored
  // placement in setUpPort, so its caller may leave them 0.
  if (!ports_[index].setUp() && (p.base == 0 || p.irq >= kIrqCount)) return;
  setUpAndProgram(r, index, p, lp);
}

void SerialDriver::fnSetUpExplicit(Regs& r, int index) {
  if (index >= kPortsWithBlockSetUp) return;
  uint8_t lcr = r.al();
  LineParams lp;
  lp.wordCode = uint8_t(lcr & kLcrWordLengthMask);
  lp.stopCode = (lcr & kLcrTwoStopBits) ? 1 : 0;
  lp.parity = !(lcr & kLcrParityEnable) ? kParityNone : (lcr & kLcrEvenParity) ? kParityEven : kParityOdd;
  // SI is compared at full width before it is narrowed; otherwise 0103h would pass as speed code
  // 3.
  if (r.si > kMaxSpeedCode) return;
  lp.speed = uint8_t(r.si);
  Placement p{r.bx, r.cl()};
  if (!ports_[index].setUp() && (p.base == 0 || p.irq >= kIrqCount)) return;
  bool ok = setUpPort(index, p);
  uint16_t base = ports_[index].setUp() ? ports_[index].base : p.base;
  if (ok) {
    // This is needed for the divisor; the line control it leaves is replaced by the next write.
    programLine(base, lp);
    // The caller's byte becomes the line control, except DLAB: left set, it would hide the data
    // register from the interrupt handler, which then could never clear a received-data interrupt.
    out(base, kUartLineControl, uint8_t(lcr & ~kLcrDlab));
    error_ = kSerialNoError;
  }
  // AH answers with the line control here, not with the line status that reply gives. Both
  // registers are read even when the set-up failed.
  r.setAh(in(base, kUartLineControl));
  r.setAl(in(base, kUartModemStatus));
}

void SerialDriver::fnQueryPort(Regs& r, int index) {
  const PortEntry& e = ports_[index];
  uint16_t base = e.base;
  uint8_t irq = e.irq, vector = e.vector;
  // An unused port among the first four is read at its default address, and vector 0 tells the
  // caller that it is not hooked. Later ports have no address to read, so they answer with zeros.
  if (!e.setUp()) {
    if (index >= kFirstPortWithoutDefaults) {
      r.ax = r.bx = r.cx = 0;
      return;
    }
    base = kDefaultPorts[index].base;
    irq = kDefaultPorts[index].irq;
    vector = 0;
  }
  uint8_t lcr;
  uint16_t divisor;
  {
    // The divisor can be read only while DLAB hides the data register, so no interrupt handler may
    // run until DLAB is cleared again.
    vpc::InterruptsOff off(m_);
    lcr = in(base, kUartLineControl);
    out(base, kUartLineControl, uint8_t(lcr | kLcrDlab));
    uint8_t lo = in(base, kUartDivisorLow);
    uint8_t hi = in(base, kUartDivisorHigh);
    out(base, kUartLineControl, uint8_t(lcr & ~kLcrDlab));
    divisor = uint16_t(lo | (hi << 8));
  }
  uint8_t code = kUnknownSpeedCode;
  // The search does not stop at a match, so of two codes with the same divisor the higher would be
  // reported.
  for (uint8_t c = 0; c <= kMaxSpeedCode; ++c)
    if (divisorForSpeedCode(c) == divisor) code = c;
  r.setAh(code);
  r.setAl(uint8_t(lcr & kLcrSettingsMask));
  r.bx = base;
  r.setCh(vector);
  r.setCl(irq);
}

void SerialDriver::setUpAndProgram(Regs& r, int index, const Placement& p, const LineParams& lp) {
  bool ok = setUpPort(index, p);
  // An already hooked port may sit at another base than the one asked for; the base in use is the
  // one to program.
  uint16_t base = ports_[index].setUp() ? ports_[index].base : p.base;
  if (ok) programLine(base, lp);
  reply(r, base, ok);
}

// Claims both rings before it touches the chip, so that a refusal leaves the port's entry and
// hardware as they were.
bool SerialDriver::setUpPort(int index, const Placement& p) {
  PortEntry& e = ports_[index];
  // Hooking again would store our own entry as the previous handler and lose the original one.
  if (e.vector != 0) return true;  // already hooked: only reprogrammed
  Ring rx, tx;
  if (!allocateRing(p.receiveSize, rx)) {
    error_ = kSerialNoRingMemory;
    return false;
  }
  if (!allocateRing(p.transmitSize, tx)) {
    freeRing(rx);
    error_ = kSerialNoRingMemory;
    return false;
  }
  {
    // Until the vector is ours an interrupt would go to a handler that cannot clear it.
    vpc::InterruptsOff off(m_);
    e.base = p.base;
    e.receive = rx;
    e.transmit = tx;
    out(e.base, kUartInterruptEnable,
        uint8_t((in(e.base, kUartInterruptEnable) & kIerKeepMask) | kIerReceivedData | kIerTransmitterEmpty));
    // On PC serial ports OUT2 connects the chip's interrupt output to the interrupt controller;
    // without it no interrupt arrives.
    out(e.base, kUartModemControl, kMcrDtr | kMcrRts | kMcrOut1 | kMcrOut2);
    // These reads are made for their side effects: they clear received data, interrupt causes,
    // line errors and modem changes left from before.
    in(e.base, kUartData);
    in(e.base, kUartInterruptId);
    in(e.base, kUartLineStatus);
    in(e.base, kUartModemStatus);

    e.irq = p.irq;
    e.vector = vectorForIrq(p.irq);
    // One bit per port, so several ports can share an interrupt line.
    portsOnIrq_[p.irq & 15] |= uint16_t(1u << index);
    uint16_t maskPort = p.irq < 8 ? vpc::kMasterData : vpc::kSlaveData;
    // A 0 bit lets the interrupt through. IRQ 10, for example, clears bit 2 of the slave's mask
    // and leaves the other lines alone.
    m_.out8(maskPort, uint8_t(m_.in8(maskPort) & ~(1u << (p.irq % 8))));

    // The old vector must be read before it is replaced. When two ports share a vector, the second
    // one's previous handler is the first one's entry, so the order of hooking is recorded too.
    e.previous = m_.getVector(e.vector);
    m_.setVector(e.vector, portEntries_[index]);
    hookOrder_.push_back(index);
  }
  // Interrupts are on after a new set-up, even if the caller had them off.
  m_.sti();
  return true;
}

bool SerialDriver::allocateRing(uint16_t size, Ring& ring) {
  // setUpPort reports a size below the minimum as missing ring memory, like a refusal by DOS.
  if (size < kSmallestRing) return false;
  Regs r;
  r.setAh(kDosAllocate);
  // Rounds up to whole paragraphs: 1000 bytes take 63. The sum is made in 32 bits because a size
  // near 65535 would overflow 16.
  r.bx = uint16_t((uint32_t(size) + kParagraph - 1) / kParagraph);
  m_.int86(kDosVector, r);
  if (r.carry()) return false;
  ring = Ring{r.ax, size, 0, 0};
  return true;
}

void SerialDriver::freeRing(Ring& ring) {
  Regs r;
  r.setAh(kDosFree);
  r.es = ring.segment;
  m_.int86(kDosVector, r);
  // Clearing the ring drops the segment, which no longer belongs to the driver.
  ring = Ring{};
}

void SerialDriver::programLine(uint16_t base, const LineParams& lp) {
  uint8_t parityBits = lp.parity == kParityOdd    ? kLcrParityEnable
                       : lp.parity == kParityEven ? uint8_t(kLcrParityEnable | kLcrEvenParity)
                                                  : 0;
  uint16_t divisor = divisorForSpeedCode(lp.speed);
  // Nothing may read the data register while it is the divisor latch.
  vpc::InterruptsOff off(m_);
  // Word code 3, stop code 0 and even parity give 1Bh, plus the bits kept from the register.
  uint8_t lcr = uint8_t((in(base, kUartLineControl) & kLcrKeepMask) | (lp.wordCode & kLcrWordLengthMask) |
                        ((lp.stopCode & 1) ? kLcrTwoStopBits : 0) | parityBits);
  out(base, kUartLineControl, lcr);
  out(base, kUartLineControl, uint8_t(lcr | kLcrDlab));
  out(base, kUartDivisorHigh, uint8_t(divisor >> 8));
  out(base, kUartDivisorLow, uint8_t(divisor));
  out(base, kUartLineControl, uint8_t(lcr & ~kLcrDlab));
}

// On failure error_ keeps the reason setUpPort stored, while the caller still gets both status
// registers.
void SerialDriver::reply(Regs& r, uint16_t base, bool ok) {
  r.setAh(in(base, kUartLineStatus));
  r.setAl(in(base, kUartModemStatus));
  if (ok) error_ = kSerialNoError;
}

}  // namespace mv
