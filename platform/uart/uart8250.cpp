#include "platform/uart/uart8250.h"

#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"

namespace vpc {

namespace {
// Scaled time units per microsecond (see Uart8250::Scaled).
constexpr uint64_t kUnitsPerMicro = 2 * kUartClockBaud;
// A half bit lasts divisor * kUnitsPerHalfBit units: divisor / (2 * 115200) seconds.
constexpr uint64_t kUnitsPerHalfBit = 1000000;

// COM1 and COM3 (COM2 and COM4) share an IRQ line; each UART drives its own input of it. Any two
// UARTs whose bases lie within 256 ports of each other, and the four standard ones, differ here.
int sourceForBase(uint16_t base) { return ((base >> 3) ^ (base >> 8)) & 31; }
}  // namespace

Uart8250::Uart8250(Machine& machine, PicPair& pic, uint16_t base, int irq)
    : machine_(machine), pic_(pic), base_(base), irq_(irq), irqInput_(pic.input(irq, sourceForBase(base))) {
  claimPort<kUartRbr>();
  claimPort<kUartIer>();
  claimPort<kUartIir>();
  claimPort<kUartLcr>();
  claimPort<kUartMcr>();
  claimPort<kUartLsr>();
  claimPort<kUartMsr>();
  claimPort<kUartScr>();
  machine_.addAttachment(*this);
  now_ = Scaled(machine_.nowMicros()) * kUnitsPerMicro;
}

Uart8250::~Uart8250() {
  if (line_) line_->setChangeNotice(nullptr);
  if (irqLevel_) pic_.lower(irqInput_);
  machine_.releasePorts(base_, uint16_t(base_ + kUartPortCount - 1));
  machine_.removeAttachment(*this);
}

void Uart8250::attachLine(HostLine* line) {
  if (line_) line_->setChangeNotice(nullptr);
  line_ = line;
  if (line_) line_->setChangeNotice([this] { machine_.wantUpdate(); });
  machine_.wantUpdate();
  toldControl_.reset();
  toldSettings_.reset();
  toldBreak_ = false;
  pushControlLines();
  pushLineSettings();
  if (line_ && (lcr_ & kLcrSetBreak) && !loop()) {
    line_->setBreak(true);
    toldBreak_ = true;
  }
  pollModemLines();
  updateIrq();
}

void Uart8250::setTransmitPacing(bool on) {
  pacing_ = on;
  if (!on && tsrBusy_) {
    tsrDone_ = now_;
    finishTransmit();
  }
  updateIrq();
}

LineSettings Uart8250::lineSettings() const {
  LineSettings s;
  s.divisor = divisor_;
  s.baud = divisor_ ? kUartClockBaud / divisor_ : 0;
  s.dataBits = 5 + (lcr_ & kLcrWlsMask);
  if (!(lcr_ & kLcrPen))
    s.parity = 'N';
  else if (lcr_ & kLcrStickParity)
    s.parity = (lcr_ & kLcrEps) ? 'S' : 'M';  // stick parity: EPS clear sends a 1 bit
  else
    s.parity = (lcr_ & kLcrEps) ? 'E' : 'O';
  s.stopBits = (lcr_ & kLcrStb) ? 2 : 1;
  return s;
}

// Start bit, data bits, parity bit and stop bits, counted in half bits for 1.5 stop bits.
Uart8250::Scaled Uart8250::frameScaled() const {
  int dataBits = 5 + (lcr_ & kLcrWlsMask);
  int halfBits = 2 * (1 + dataBits + ((lcr_ & kLcrPen) ? 1 : 0));
  halfBits += !(lcr_ & kLcrStb) ? 2 : dataBits == 5 ? 3 : 4;
  return Scaled(halfBits) * divisor_ * kUnitsPerHalfBit;
}

double Uart8250::frameMicros() const { return double(frameScaled()) / double(kUnitsPerMicro); }

// --- registers ------------------------------------------------------------------------------

uint8_t Uart8250::readRegister(uint16_t offset) {
  switch (offset) {
    case kUartRbr: return (lcr_ & kLcrDlab) ? uint8_t(divisor_) : readRbr();
    case kUartIer: return (lcr_ & kLcrDlab) ? uint8_t(divisor_ >> 8) : ier_;
    case kUartIir: return readIir();
    case kUartLcr: return lcr_;
    case kUartMcr: return mcr_;
    case kUartLsr: return readLsr();
    case kUartMsr: return readMsr();
    case kUartScr: return scr_;
  }
  return 0xFF;
}

void Uart8250::writeRegister(uint16_t offset, uint8_t value) {
  switch (offset) {
    case kUartThr:
      if (lcr_ & kLcrDlab)
        divisor_ = uint16_t((divisor_ & 0xFF00) | value);
      else
        writeThr(value);
      break;
    case kUartIer:
      if (lcr_ & kLcrDlab)
        divisor_ = uint16_t((divisor_ & 0x00FF) | (value << 8));
      else
        writeIer(value);
      break;
    case kUartFcr: break;  // no FIFO to control
    case kUartLcr: writeLcr(value); break;
    case kUartMcr:
      writeMcr(value);
      machine_.wantUpdate();  // in loopback the modem inputs follow these bits
      break;
    case kUartLsr: break;  // the status registers are not writable in use
    case kUartMsr: break;
    case kUartScr: scr_ = value; break;
  }
}

template <uint16_t Offset>
uint8_t Uart8250::inPort(void* uart, uint16_t) {
  auto* u = static_cast<Uart8250*>(uart);
  if (u->timeMatters()) u->advance(u->machine_.nowMicros());
  return u->readRegister(Offset);
}

template <uint16_t Offset>
void Uart8250::outPort(void* uart, uint16_t, uint8_t value) {
  auto* u = static_cast<Uart8250*>(uart);
  if (u->timeMatters()) u->advance(u->machine_.nowMicros());
  u->writeRegister(Offset, value);
}

template <uint16_t Offset>
void Uart8250::claimPort() {
  machine_.claimPort(uint16_t(base_ + Offset), PortHandlers{inPort<Offset>, outPort<Offset>, this});
}

uint8_t Uart8250::in8(uint16_t port) {
  if (timeMatters()) advance(machine_.nowMicros());
  return readRegister(uint16_t((port - base_) & (kUartPortCount - 1)));
}

void Uart8250::out8(uint16_t port, uint8_t value) {
  if (timeMatters()) advance(machine_.nowMicros());
  writeRegister(uint16_t((port - base_) & (kUartPortCount - 1)), value);
}

uint8_t Uart8250::readRbr() {
  if (lsr_ & kLsrDr) {
    lsr_ &= uint8_t(~kLsrDr);
    machine_.noteActivity();
    machine_.wantUpdate();  // the receiver is free for the line's next byte
    updateIrq();
  }
  return rbr_;
}

uint8_t Uart8250::readIir() {
  uint8_t id = iir_;
  // Reading IIR acknowledges a THRE interrupt, but only when it is the one reported.
  if (id == kIirThre) {
    threPending_ = false;
    updateIrq();
  }
  return id;
}

uint8_t Uart8250::readLsr() {
  uint8_t v = lsr_;
  if (v & kLsrErrorMask) {
    lsr_ &= uint8_t(~kLsrErrorMask);
    updateIrq();
  }
  return v;
}

uint8_t Uart8250::readMsr() {
  uint8_t v = msr_;
  if (v & kMsrDeltaMask) {
    msr_ &= uint8_t(~kMsrDeltaMask);
    updateIrq();
  }
  return v;
}

void Uart8250::writeIer(uint8_t v) {
  uint8_t old = ier_;
  ier_ = v & 0x0F;
  // The chip raises THRE at once when its interrupt is enabled while THR is empty; drivers
  // rely on that to start transmission.
  if (!(old & kIerEtbei) && (ier_ & kIerEtbei) && (lsr_ & kLsrThre)) threPending_ = true;
  updateIrq();
}

void Uart8250::writeLcr(uint8_t v) {
  lcr_ = v;
  pushLineSettings();
  bool brk = (lcr_ & kLcrSetBreak) && !loop();
  if (line_ && brk != toldBreak_) {
    line_->setBreak(brk);
    toldBreak_ = brk;
  }
}

void Uart8250::writeMcr(uint8_t v) {
  mcr_ = v & kMcrMask;
  irqGate_ = (mcr_ & kMcrOut2) && !loop();
  pushControlLines();
  bool brk = (lcr_ & kLcrSetBreak) && !loop();
  if (line_ && brk != toldBreak_) {
    line_->setBreak(brk);
    toldBreak_ = brk;
  }
  pollModemLines();
  updateIrq();
}

void Uart8250::writeThr(uint8_t v) {
  thr_ = v;  // a byte written over a full THR replaces it, as on the chip
  machine_.noteActivity();
  if (!tsrBusy_ && !pacing_ && !loop() && line_ && line_->offerByte(v)) {
    // Unpaced, the byte went through the shift register to the line at once, as
    // startTransmit would send it: both are empty again and THRE asks for the next byte.
    tsr_ = v;
    lsr_ |= kLsrThre | kLsrTemt;
    threPending_ = true;
  } else {
    lsr_ &= uint8_t(~(kLsrThre | kLsrTemt));
    threPending_ = false;
    if (!tsrBusy_) startTransmit(now_);
  }
  updateIrq();
}

// --- transmitter and receiver --------------------------------------------------------------

void Uart8250::advance(uint64_t nowMicros) {
  if (!timeMatters()) return;
  now_ = Scaled(nowMicros) * kUnitsPerMicro;
  while (tsrBusy_ && now_ >= tsrDone_) finishTransmit();
  if (!tsrBusy_ && !(lsr_ & kLsrThre)) startTransmit(now_);  // a stalled line may have room now
  updateIrq();
}

// THR moves to the shift register; `at` is when the shift register took it.
void Uart8250::startTransmit(Scaled at) {
  if (!loop() && line_ && !line_->transmitReady()) return;  // THR stays full until there is room
  tsr_ = thr_;
  tsrLoop_ = loop();
  lsr_ |= kLsrThre;
  threPending_ = true;
  machine_.noteActivity();
  // In loopback the transmitter output is held marking: the line sees nothing.
  if (!tsrLoop_ && line_) line_->transmitByte(tsr_);
  if (pacing_ && divisor_ != 0) {
    tsrBusy_ = true;
    tsrDone_ = at + frameScaled();
    machine_.wantUpdate();  // the frame's end is a timed event
  } else {
    // Unpaced, or no baud clock to pace by: the frame takes no time.
    tsrDone_ = at;
    finishTransmit();
  }
}

void Uart8250::finishTransmit() {
  tsrBusy_ = false;
  if (tsrLoop_) receive(tsr_);
  tsrLoop_ = false;
  if (lsr_ & kLsrThre)
    lsr_ |= kLsrTemt;
  else
    startTransmit(tsrDone_);  // the next byte follows back to back
}

void Uart8250::receive(uint8_t b) {
  if (lsr_ & kLsrDr) lsr_ |= kLsrOe;  // only the internal loopback can overrun
  rbr_ = b;
  lsr_ |= kLsrDr;
  machine_.noteActivity();
}

void Uart8250::pollReceive() {
  if (loop() || !line_ || (lsr_ & kLsrDr)) return;
  if (line_->receiveReady()) receive(line_->receiveByte());
}

void Uart8250::setModemInputs(uint8_t lines) {
  uint8_t old = msr_ & 0xF0;
  uint8_t changed = old ^ lines;
  if (!changed) return;
  uint8_t delta = 0;
  if (changed & kMsrCts) delta |= kMsrDcts;
  if (changed & kMsrDsr) delta |= kMsrDdsr;
  if ((old & kMsrRi) && !(lines & kMsrRi)) delta |= kMsrTeri;  // the ring has ended
  if (changed & kMsrDcd) delta |= kMsrDdcd;
  msr_ = uint8_t(lines | (msr_ & kMsrDeltaMask) | delta);
  machine_.noteActivity();
}

void Uart8250::pollModemLines() {
  uint8_t lines = 0;
  if (loop()) {
    // Loopback wires the modem control outputs to the modem status inputs.
    if (mcr_ & kMcrRts) lines |= kMsrCts;
    if (mcr_ & kMcrDtr) lines |= kMsrDsr;
    if (mcr_ & kMcrOut1) lines |= kMsrRi;
    if (mcr_ & kMcrOut2) lines |= kMsrDcd;
  } else if (line_) {
    ModemLines m = line_->modemLines();
    if (m.cts) lines |= kMsrCts;
    if (m.dsr) lines |= kMsrDsr;
    if (m.ri) lines |= kMsrRi;
    if (m.dcd) lines |= kMsrDcd;
  }
  setModemInputs(lines);
}

void Uart8250::pushControlLines() {
  if (!line_) return;
  // Loopback holds the modem control outputs inactive.
  std::pair<bool, bool> now{!loop() && (mcr_ & kMcrDtr), !loop() && (mcr_ & kMcrRts)};
  if (toldControl_ == now) return;
  toldControl_ = now;
  line_->setControlLines(now.first, now.second);
}

// A line hears the settings once the program leaves the divisor latch, so it never sees the
// half-written divisor between the DLM and DLL writes, and not before a divisor is programmed.
void Uart8250::pushLineSettings() {
  if (!line_ || (lcr_ & kLcrDlab) || divisor_ == 0) return;
  LineSettings s = lineSettings();
  if (toldSettings_ == s) return;
  toldSettings_ = s;
  line_->setLineSettings(s);
}

// --- interrupts ----------------------------------------------------------------------------

uint8_t Uart8250::pendingInterrupt() const {
  if ((ier_ & kIerElsi) && (lsr_ & kLsrErrorMask)) return kIirLineStatus;
  if ((ier_ & kIerErbfi) && (lsr_ & kLsrDr)) return kIirReceivedData;
  if ((ier_ & kIerEtbei) && threPending_) return kIirThre;
  if ((ier_ & kIerEdssi) && (msr_ & kMsrDeltaMask)) return kIirModemStatus;
  return kIirNoInterrupt;
}

// On the PC the interrupt output reaches the bus only through OUT2, and loopback holds OUT2
// inactive, so a UART in loopback interrupts nobody.
void Uart8250::updateIrq() {
  iir_ = pendingInterrupt();
  bool level = iir_ != kIirNoInterrupt && irqGate_;
  if (level == irqLevel_) return;
  irqLevel_ = level;
  pic_.drive(irqInput_, level);
}

// --- attachment ----------------------------------------------------------------------------

void Uart8250::update(uint64_t nowMicros) {
  if (line_) line_->update(nowMicros);
  advance(nowMicros);
  pollReceive();
  pollModemLines();
  updateIrq();
}

bool Uart8250::pump() { return line_ ? line_->pump() : false; }

void Uart8250::collectPollFds(std::vector<pollfd>& fds) {
  if (line_) line_->collectPollFds(fds);
}

std::optional<uint64_t> Uart8250::nextEventMicros() const {
  std::optional<uint64_t> next = line_ ? line_->nextEventMicros() : std::nullopt;
  if (tsrBusy_) {
    uint64_t done = uint64_t((tsrDone_ + kUnitsPerMicro - 1) / kUnitsPerMicro);
    if (!next || done < *next) next = done;
  }
  return next;
}

}  // namespace vpc
