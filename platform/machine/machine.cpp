#include "platform/machine/machine.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/pic/pic_registers.h"

namespace vpc {

namespace {
using std::chrono::steady_clock;

// A spin lasts, on a real clock, at least this long since the last activity.
constexpr uint64_t kActivitySpanMicros = 2000;
// ... and also this much of the program's own processor time: wall time passes too while the host
// runs other processes, and a program taken off the processor in the middle of its work (a search
// between two file reads) is not spinning.
constexpr uint64_t kSpinCpuMicros = 1000;

uint64_t ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}
// Host descriptors are serviced at most this often while the program runs.
constexpr uint64_t kPumpIntervalMicros = 500;
// The longest single sleep; attachments without a timed event still get looked at.
constexpr int kMaxSleepMillis = 100;
// ... and when the program said what it waits for, which ticks need not wake it for.
constexpr int kMaxTicklessSleepMillis = 1000;

constexpr uint16_t kIretEntry = 0xFF53;      // the BIOS's dummy IRET
constexpr uint16_t kFirstRomEntry = 0xE000;  // further machine routines are allocated from here
uint8_t emptyBusIn(void*, uint16_t) { return 0xFF; }  // an empty bus reads all ones
void emptyBusOut(void*, uint16_t, uint8_t) {}
uint64_t steadyMicros() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

uint64_t Machine::wallMicros() { return simulated_ ? steadyMicros() : clock_.nowMicros(); }

Machine::Machine(Clock& clock) : clock_(clock), memory_(kMemorySize, 0), simulated_(clock.simulated()) {
  now_ = clock_.nowMicros();
  lastActivity_ = lastPump_ = wallMicros();
  nextOffset_[kRomSegment] = kFirstRomEntry;
  portHandlers_.fill(PortHandlers{emptyBusIn, emptyBusOut, nullptr});
  installDefaultVectors();
}

void Machine::installDefaultVectors() {
  FarPtr iret{kRomSegment, kIretEntry};
  routines_[iret] = Routine{"iret", nullptr, [](void*, Regs&) {}, nullptr};
  for (int n = 0; n < 256; ++n) setVector(uint8_t(n), iret);
  // Hardware interrupt vectors the BIOS owns acknowledge an interrupt nobody handles.
  for (int irq = 0; irq < 16; ++irq) {
    bool slave = irq >= 8;
    FarPtr entry = registerHandler(
        "unexpected irq " + std::to_string(irq),
        [this, slave](Regs&) {
          if (slave) out8(kSlaveCommand, kOcw2NonSpecificEoi);
          out8(kMasterCommand, kOcw2NonSpecificEoi);
        },
        kRomSegment);
    setVector(uint8_t(slave ? 0x70 + irq - 8 : 0x08 + irq), entry);
  }
}

uint16_t Machine::read16(FarPtr p) const {
  return uint16_t(read8(p) | (read8(FarPtr{p.seg, uint16_t(p.off + 1)}) << 8));
}
void Machine::write16(FarPtr p, uint16_t v) {
  write8(p, uint8_t(v));
  write8(FarPtr{p.seg, uint16_t(p.off + 1)}, uint8_t(v >> 8));
}
uint32_t Machine::read32(FarPtr p) const {
  return read16(p) | (uint32_t(read16(FarPtr{p.seg, uint16_t(p.off + 2)})) << 16);
}
void Machine::write32(FarPtr p, uint32_t v) {
  write16(p, uint16_t(v));
  write16(FarPtr{p.seg, uint16_t(p.off + 2)}, uint16_t(v >> 16));
}

void Machine::readBlock(FarPtr p, void* dst, size_t n) const {
  auto* out = static_cast<uint8_t*>(dst);
  uint32_t at = p.linear();
  if (at + n <= kMemorySize) {  // the usual case: no wrap at the top of memory
    std::memcpy(out, memory_.data() + at, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = memory_[(at + i) & (kMemorySize - 1)];
}

void Machine::writeBlock(FarPtr p, const void* src, size_t n) {
  auto* in = static_cast<const uint8_t*>(src);
  uint32_t at = p.linear();
  if (at + n <= kMemorySize) {
    std::memcpy(memory_.data() + at, in, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) memory_[(at + i) & (kMemorySize - 1)] = in[i];
}

uint8_t Machine::claimSlot(const PortHandlers& handlers) {
  size_t free = 0;
  for (size_t i = 1; i < kPortSlots; ++i) {
    const PortHandlers& h = portHandlers_[i];
    if (portSlotUsers_[i] != 0 && h.in == handlers.in && h.out == handlers.out && h.device == handlers.device)
      return uint8_t(i);
    if (free == 0 && portSlotUsers_[i] == 0) free = i;
  }
  if (free == 0) throw std::length_error("port bus: no free handler slot");
  portHandlers_[free] = handlers;
  return uint8_t(free);
}

void Machine::claimPort(uint16_t port, const PortHandlers& handlers) {
  releasePorts(port, port);
  uint8_t slot = claimSlot(handlers);
  portSlot_[port] = slot;
  ++portSlotUsers_[slot];
}

void Machine::claimPorts(uint16_t first, uint16_t last, PortDevice& device) {
  PortHandlers h{[](void* d, uint16_t p) { return static_cast<PortDevice*>(d)->in8(p); },
                 [](void* d, uint16_t p, uint8_t v) { static_cast<PortDevice*>(d)->out8(p, v); }, &device};
  for (uint32_t p = first; p <= last; ++p) claimPort(uint16_t(p), h);
}

void Machine::releasePorts(uint16_t first, uint16_t last) {
  for (uint32_t p = first; p <= last; ++p) {
    uint8_t& slot = portSlot_[p];
    if (slot != 0 && --portSlotUsers_[slot] == 0) portHandlers_[slot] = PortHandlers{emptyBusIn, emptyBusOut, nullptr};
    slot = 0;
  }
}

FarPtr Machine::registerHandler(std::string name, InterruptHandler handler, uint16_t segment) {
  auto owned = std::make_unique<InterruptHandler>(std::move(handler));
  void* context = owned.get();
  RoutineCall call = [](void* h, Regs& r) { (*static_cast<InterruptHandler*>(h))(r); };
  return addRoutine(std::move(name), Routine{{}, std::move(owned), call, context}, segment);
}

FarPtr Machine::registerRoutine(std::string name, RoutineCall call, void* context, uint16_t segment) {
  return addRoutine(std::move(name), Routine{{}, nullptr, call, context}, segment);
}

FarPtr Machine::addRoutine(std::string name, Routine routine, uint16_t segment) {
  uint16_t& next = nextOffset_[segment];
  FarPtr entry{segment, next};
  while (routines_.count(entry)) entry.off = uint16_t(entry.off + 16);
  next = uint16_t(entry.off + 16);
  routine.name = std::move(name);
  routines_[entry] = std::move(routine);
  cacheSlot(entry) = CachedRoutine{};
  vectorCache_.fill(CachedVector{});
  return entry;
}

void Machine::unregisterHandler(FarPtr entry) {
  auto it = routines_.find(entry);
  if (it == routines_.end()) return;
  // A routine may remove itself (a driver's removal function); it stays alive until the
  // outermost call returns.
  if (callDepth_ > 0 && it->second.handler) retired_.push_back(std::move(it->second.handler));
  routines_.erase(it);
  cacheSlot(entry) = CachedRoutine{};
  vectorCache_.fill(CachedVector{});
}

std::string Machine::routineName(FarPtr entry) const {
  auto it = routines_.find(entry);
  return it == routines_.end() ? std::string() : it->second.name;
}

void Machine::setVector(uint8_t n, FarPtr p) {
  write16(FarPtr{0, uint16_t(n * 4)}, p.off);
  write16(FarPtr{0, uint16_t(n * 4 + 2)}, p.seg);
}

const Machine::CachedRoutine* Machine::findRoutineSlow(FarPtr entry) {
  CachedRoutine& slot = cacheSlot(entry);
  auto it = routines_.find(entry);
  if (it == routines_.end()) return nullptr;
  slot = CachedRoutine{entry, it->second.call, it->second.context};
  return &slot;
}

void Machine::callVectorSlow(uint8_t n, uint32_t raw, Regs& r) {
  const CachedRoutine* found = findRoutine(getVector(n));
  if (!found) {
    ++stats_.faults;
    return;
  }
  vectorCache_[n] = CachedVector{raw, found->call, found->context};
  run(found->call, found->context, r);
}

void Machine::releaseRetired() { retired_.clear(); }

void Machine::sti() {
  interruptFlag_ = true;
  deliveryPoint();
}

void Machine::addAttachment(Attachment& a) {
  if (std::find(attachments_.begin(), attachments_.end(), &a) == attachments_.end())
    attachments_.push_back(&a);
  updateWanted_ = true;
}

void Machine::removeAttachment(Attachment& a) {
  attachments_.erase(std::remove(attachments_.begin(), attachments_.end(), &a), attachments_.end());
}

void Machine::deliverPendingInterrupts() {
  // Several requests may be waiting; each handler's return is a chance for the next.
  for (int guard = 0; guard < 16 && interruptFlag_ && intr_; ++guard)
    deliverPendingInterrupt();
}

void Machine::attend() {
  // Here for the countdown, or for an update asked for in between (which keeps the count).
  const bool look = untilLook_ == 0;
  runAttachments(look);
  if (!look || interruptDepth_ != 0) return;
  // A pending interrupt is work: it is taken before the machine thinks of sleeping.
  if (interruptFlag_ && intr_) deliverPendingInterrupts();
  // Activity starts the count again (noteActivity); the spin is looked at once it is long.
  spins_ += simulated_ ? 1 : kWallStride;
  if (spins_ >= kSpinThreshold) maybeIdle();
}

void Machine::runAttachments(bool look) {
  uint64_t now, wall;
  if (simulated_) {
    untilLook_ = 1;
    const bool host = ++wallStride_ >= kWallStride;
    if (host) wallStride_ = 0;
    now = clock_.nowMicros();
    wall = host ? steadyMicros() : lastPump_;
  } else {
    if (look) {
      untilLook_ = kWallStride;
      now_ = clock_.nowMicros();
    }
    now = wall = now_;
  }
  if (wall - lastPump_ >= kPumpIntervalMicros) {
    lastPump_ = wall;
    for (size_t i = 0; i < attachments_.size(); ++i) attachments_[i]->pump();
    updateWanted_ = true;
  }
  if (!updateWanted_ && now < nextUpdateDue_) return;
  updateWanted_ = false;
  uint64_t due = UINT64_MAX;
  for (size_t i = 0; i < attachments_.size(); ++i) {
    attachments_[i]->update(now);
    if (auto t = attachments_[i]->nextEventMicros(); t && *t < due) due = *t;
  }
  // An event due now (an owed tick waiting for its turn) is looked at again at the next point.
  if (due <= now) updateWanted_ = true;
  nextUpdateDue_ = due;
}

void Machine::deliverPendingInterrupt() {
  int irq = -1;
  int vector = pic_->acknowledge(&irq);
  if (vector < 0) return;
  ++stats_.interrupts;
  // The clock tick is the clock itself, not work: it lets the program look around once more
  // before the machine sleeps again, but does not count as activity.
  if (irq == 0)
    spins_ = 0;
  else
    noteActivity();
  Regs r;
  ++interruptDepth_;
  callVector(uint8_t(vector), r);
  --interruptDepth_;
  if (irq == 0) updateWanted_ = true;  // an owed tick may follow once this one was taken
}

// Reached after a spin of delivery points without activity: sleeps once the spin has also
// lasted long enough on a real clock.
void Machine::maybeIdle() {
  if (!idleDetection_) {
    spins_ = 0;
    return;
  }
  if (activity_) {
    // The spin began at the last activity, a few hundred delivery points ago at most.
    activity_ = false;
    lastActivity_ = simulated_ ? 0 : now_;
    spinCpuMarked_ = false;
  }
  if (!simulated_) {
    // The program has stopped making progress, most often to wait for the caller: what it sent
    // leaves now, and the reply is seen as soon as it comes, not at the next pump interval (which
    // held each prompt and each key up to half a millisecond while the program spun).
    lastPump_ = now_;
    for (size_t i = 0; i < attachments_.size(); ++i) attachments_[i]->pump();
    updateWanted_ = true;
  }
  if (!simulated_ && now_ - lastActivity_ < kActivitySpanMicros) return;
  if (!simulated_) {
    const uint64_t cpu = ThreadCpuMicros();
    if (!spinCpuMarked_) {
      spinCpuMarked_ = true;
      spinCpuMark_ = cpu;
    }
    if (cpu - spinCpuMark_ < kSpinCpuMicros) {
      spins_ = 0;  // looked at again after as many delivery points
      return;
    }
  }
  sleepUntilNextEvent();
  spins_ = 0;
}

void Machine::sleepUntilNextEvent() {
  const bool tickless = tickless_ && waitEnds_ != kNoWaitEnd;
  if (tickless) {
    // A sleep past the ticks ends only at the program's event: whatever has changed on the lines
    // meanwhile (a byte, a dropped carrier, a hangup signal) is looked at first, and is work.
    for (size_t i = 0; i < attachments_.size(); ++i)
      if (attachments_[i]->pump()) activity_ = true;
    updateWanted_ = true;
    runAttachments(false);
    if (activity_ || intr_) {
      waitEnds_ = kNoWaitEnd;
      updateWanted_ = true;
      return;
    }
  }
  uint64_t now = clock_.nowMicros();
  std::optional<uint64_t> next;
  if (tickless) next = waitEnds_;
  for (Attachment* a : attachments_) {
    auto t = tickless ? a->nextEventWhenIdle() : a->nextEventMicros();
    if (t && (!next || *t < *next)) next = t;
  }
  waitEnds_ = kNoWaitEnd;  // said again by the program's next look
  ++stats_.sleeps;
  if (clock_.simulated()) {
    if (next) clock_.idleAdvanceTo(*next);
  } else {
    const uint64_t longest = tickless ? kMaxTicklessSleepMillis : kMaxSleepMillis;
    int timeout = int(longest);
    if (next) timeout = *next <= now ? 0 : int(std::min<uint64_t>((*next - now + 999) / 1000, longest));
    std::vector<pollfd> fds;
    for (Attachment* a : attachments_) a->collectPollFds(fds);
    if (timeout > 0) {
      int rc = poll(fds.empty() ? nullptr : fds.data(), nfds_t(fds.size()), timeout);
      (void)rc;  // EINTR (a signal such as SIGHUP) just ends the sleep early
    }
  }
  if (!simulated_) now_ = clock_.nowMicros();
  lastPump_ = wallMicros();
  for (size_t i = 0; i < attachments_.size(); ++i) attachments_[i]->pump();
  updateWanted_ = true;
}

}  // namespace vpc
