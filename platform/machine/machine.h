#pragma once
// The virtual PC: a 1 MB real-mode memory, the I/O port bus, the interrupt vector table with a
// registry from far address to handler, the interrupt flag, software interrupts and hardware
// interrupt delivery through the PIC, and idle detection.
//
// Hardware interrupts are delivered only at delivery points: every sti, port access, software
// interrupt and platform service call, and only while the interrupt flag is set. A handler runs
// with the flag clear; returning from it restores the flag, as IRET does.
#include <array>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/machine/attachment.h"
#include "platform/machine/far_ptr.h"
#include "platform/machine/interrupt_controller.h"
#include "platform/machine/port_device.h"
#include "platform/machine/regs.h"

namespace vpc {


using InterruptHandler = std::function<void(Regs&)>;
// A routine of the machine's own services (DOS, the BIOS, drivers) as a plain function and its
// object: called on every software interrupt, so without the indirection of a std::function.
using RoutineCall = void (*)(void* context, Regs& r);

// Where the BIOS keeps the day's tick count and the midnight flag (segment 40h).
constexpr FarPtr kBiosTickCount{0x0040, 0x006C};
constexpr FarPtr kBiosMidnightFlag{0x0040, 0x0070};
// Segment of the machine's own routines (BIOS and default handlers); entries are allocated here.
constexpr uint16_t kRomSegment = 0xF000;
// Segment from which handlers installed by programs get their entry addresses.
constexpr uint16_t kProgramCodeSegment = 0x0C00;

struct IdleStats {
  uint64_t sleeps = 0;        // times the machine blocked in poll(2) or jumped the clock
  uint64_t deliveryPoints = 0;
  uint64_t interrupts = 0;    // hardware interrupts delivered
  uint64_t faults = 0;        // calls to a far address with no routine behind it
};

class Machine {
 public:
  static constexpr uint32_t kMemorySize = 1u << 20;

  explicit Machine(Clock& clock);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Clock& clock() { return clock_; }
  // The machine clock's time for devices: read once per delivery point on a real clock (reading
  // it is not free), live on a simulated one (which tests step between accesses).
  uint64_t nowMicros() { return simulated_ ? clock_.nowMicros() : now_; }

  // --- memory -------------------------------------------------------------------------------
  uint8_t read8(FarPtr p) const { return memory_[p.linear() & (kMemorySize - 1)]; }
  void write8(FarPtr p, uint8_t v) { memory_[p.linear() & (kMemorySize - 1)] = v; }
  uint16_t read16(FarPtr p) const;
  void write16(FarPtr p, uint16_t v);
  uint32_t read32(FarPtr p) const;
  void write32(FarPtr p, uint32_t v);
  // Copies between host buffers and machine memory (wrapping at 1 MB).
  void readBlock(FarPtr p, void* dst, size_t n) const;
  void writeBlock(FarPtr p, const void* src, size_t n);
  // The n bytes at p as one piece of host memory, or null when they wrap at the top of memory.
  uint8_t* span(FarPtr p, size_t n) {
    uint32_t at = p.linear();
    return at + n <= kMemorySize ? memory_.data() + at : nullptr;
  }

  // --- I/O ports (each access is a delivery point) ------------------------------------------
  // A device's ports, all going to its in8/out8.
  void claimPorts(uint16_t first, uint16_t last, PortDevice& device);
  // One port going straight to its own handlers.
  void claimPort(uint16_t port, const PortHandlers& handlers);
  void releasePorts(uint16_t first, uint16_t last);
  // An interrupt is taken after the instruction that made it possible, so the delivery point
  // follows the access.
  [[gnu::always_inline]] uint8_t in8(uint16_t port) {
    const PortHandlers& h = portHandlers_[portSlot_[port]];
    uint8_t v = h.in(h.device, port);
    deliveryPoint();
    return v;
  }
  [[gnu::always_inline]] void out8(uint16_t port, uint8_t value) {
    const PortHandlers& h = portHandlers_[portSlot_[port]];
    h.out(h.device, port, value);
    deliveryPoint();
  }

  // --- interrupt vectors and routines -------------------------------------------------------
  // Gives `handler` an entry address in `segment` and returns it. Calling that address (through a
  // vector or by chaining) runs the handler.
  FarPtr registerHandler(std::string name, InterruptHandler handler,
                         uint16_t segment = kProgramCodeSegment);
  // The same for a routine given as a function and its object, which must outlive the entry.
  FarPtr registerRoutine(std::string name, RoutineCall call, void* context, uint16_t segment = kRomSegment);
  // A member function `Handler` of `object` as such a routine.
  template <class T, void (T::*Handler)(Regs&)>
  FarPtr registerMember(std::string name, T& object, uint16_t segment = kRomSegment) {
    return registerRoutine(
        std::move(name), [](void* o, Regs& r) { (static_cast<T*>(o)->*Handler)(r); }, &object, segment);
  }
  void unregisterHandler(FarPtr entry);
  std::string routineName(FarPtr entry) const;

  FarPtr getVector(uint8_t n) const {
    const uint8_t* v = memory_.data() + n * 4u;  // offset, then segment, low bytes first
    return FarPtr{uint16_t(v[2] | v[3] << 8), uint16_t(v[0] | v[1] << 8)};
  }
  void setVector(uint8_t n, FarPtr p);

  // INT n: a delivery point, then the routine at vector n with the interrupt flag clear.
  void int86(uint8_t n, Regs& r) {
    deliveryPoint();
    callVector(n, r);
  }
  // The routine at vector n, as an interrupt calls it.
  void callVector(uint8_t n, Regs& r) {
    uint32_t raw;
    std::memcpy(&raw, memory_.data() + n * 4u, sizeof raw);
    const CachedVector& v = vectorCache_[n];
    if (v.call && v.raw == raw) [[likely]] {
      run(v.call, v.context, r);
      return;
    }
    callVectorSlow(n, raw, r);
  }
  // Calls the routine at a far address as an interrupt would (PUSHF; CALL FAR), which is how a
  // handler chains to the one it replaced. A null or unknown address acts as IRET.
  void callRoutine(FarPtr entry, Regs& r) {
    const CachedRoutine* found = findRoutine(entry);
    if (!found) {
      ++stats_.faults;
      return;
    }
    // By value: the routine may register others, which can take over its cache slot.
    run(found->call, found->context, r);
  }

 private:
  void run(const RoutineCall call, void* const context, Regs& r) {
    bool saved = interruptFlag_;
    r.flags = saved ? uint16_t(r.flags | kInterruptFlag) : uint16_t(r.flags & ~kInterruptFlag);
    interruptFlag_ = false;
    ++callDepth_;
    call(context, r);
    if (--callDepth_ == 0 && !retired_.empty()) releaseRetired();
    interruptFlag_ = saved;
  }

 public:
  // --- interrupt flag -----------------------------------------------------------------------
  void cli() { interruptFlag_ = false; }
  void sti();
  bool interruptsEnabled() const { return interruptFlag_; }

  // --- hardware interrupts and idle ---------------------------------------------------------
  void attachInterruptController(InterruptController& pic) { pic_ = &pic; }
  // The processor's INTR input, which the controller drives: whether it has an interrupt for it.
  bool& interruptRequestLine() { return intr_; }
  void addAttachment(Attachment& a);
  void removeAttachment(Attachment& a);

  // A platform service's delivery point: runs attachments, delivers a pending interrupt and
  // decides whether the program is only spinning. Called several times for every byte a program
  // moves, so the usual case (nothing to update, nothing requested) is two tests here, inline:
  // the look at the time and at the spin comes every few points, out of line.
  [[gnu::always_inline]] void deliveryPoint() {
    ++stats_.deliveryPoints;
    // On a simulated clock the countdown is always 1: the attachments look at every point.
    if (--untilLook_ == 0 || updateWanted_) attend();
    if (interruptFlag_ && intr_) deliverPendingInterrupts();
  }
  // Attachments are updated when something may have changed: after host I/O, an interrupt, a
  // device's call here, or when the earliest timed event of any of them has come. A device whose
  // state changed in a way its own update must follow up (a freed receiver, a started frame)
  // asks for an update here.
  void wantUpdate() { updateWanted_ = true; }
  // Device or file activity: the program is doing real work, so the machine does not sleep.
  void noteActivity() {
    activity_ = true;
    spins_ = 0;
    waitEnds_ = kNoWaitEnd;
  }
  // A program's wait ends by itself at machine time `micros` (a deadline, a countdown reaching 0):
  // said at each look while it spins. Until the next wake-up or activity, an idle machine then
  // sleeps until that time, a byte or room to send, and not at every clock tick; a spin that
  // says nothing wakes at every tick.
  void wakeAt(uint64_t micros) {
    if (micros < waitEnds_) waitEnds_ = micros;
  }
  // Sleeping past ticks can be turned off (benchmarks compare both).
  void setTickless(bool on) { tickless_ = on; }
  // Idle detection can be turned off (benchmarks compare both).
  void setIdleDetection(bool on) {
    idleDetection_ = on;
    noteActivity();
  }
  // For a host loop of the launcher's own (waiting for a caller, for the line to drain): sleeps
  // in poll until the next event, whatever idle detection says, then runs the attachments.
  void waitForEvent() { sleepUntilNextEvent(); }
  const IdleStats& stats() const { return stats_; }

  // Depth of hardware interrupt handlers now running (0 in the foreground).
  int interruptDepth() const { return interruptDepth_; }

 private:
  struct Routine {
    std::string name;
    std::unique_ptr<InterruptHandler> handler;  // null for a routine given as a function
    RoutineCall call = nullptr;
    void* context = nullptr;
  };
  FarPtr addRoutine(std::string name, Routine routine, uint16_t segment);

  void deliverPendingInterrupt();
  [[gnu::noinline]] void deliverPendingInterrupts();
  // Delivery points in a row without activity before the machine considers sleeping. They are
  // counted at each look: every point on a simulated clock, every kWallStride on a real one.
  static constexpr uint32_t kSpinThreshold = 256;
  // Reading the host's clock costs more than a delivery point itself: it is read once in this
  // many delivery points (a few microseconds apart at most), and at every wake-up.
  static constexpr uint32_t kWallStride = 128;
  // The out-of-line part of a delivery point: the attachments, and at a look the spin.
  [[gnu::noinline]] void attend();
  void runAttachments(bool look);
  void maybeIdle();
  void sleepUntilNextEvent();
  void installDefaultVectors();

  Clock& clock_;
  std::vector<uint8_t> memory_;
  // The port bus: each port names a slot of handlers (slot 0: nothing there, reads all ones).
  static constexpr size_t kPortSlots = 256;
  uint8_t claimSlot(const PortHandlers& handlers);
  // In the machine itself, so that a port access reaches its handlers in one load fewer.
  std::array<uint8_t, 65536> portSlot_{};
  std::array<PortHandlers, kPortSlots> portHandlers_{};
  std::array<uint32_t, kPortSlots> portSlotUsers_{};
  std::unordered_map<FarPtr, Routine, FarPtrHash> routines_;
  // Calls go through vectors to a handful of routines: a small direct-mapped cache in front of
  // the registry saves a hash lookup on every interrupt.
  struct CachedRoutine {
    FarPtr entry;
    RoutineCall call = nullptr;
    void* context = nullptr;
  };
  std::array<CachedRoutine, 256> routineCache_{};
  // Per interrupt vector, the routine its last seen contents (offset and segment as stored)
  // named: a vector is looked at in memory on every call, since a program may write it directly.
  struct CachedVector {
    uint32_t raw = 0;
    RoutineCall call = nullptr;
    void* context = nullptr;
  };
  std::array<CachedVector, 256> vectorCache_{};
  [[gnu::noinline]] void callVectorSlow(uint8_t n, uint32_t raw, Regs& r);
  CachedRoutine& cacheSlot(FarPtr e) { return routineCache_[(e.seg * 31u + (e.off >> 4)) & 255u]; }
  const CachedRoutine* findRoutine(FarPtr entry) {
    CachedRoutine& slot = cacheSlot(entry);
    return slot.call && slot.entry == entry ? &slot : findRoutineSlow(entry);
  }
  // Out of line, so that the usual call keeps a short prologue.
  [[gnu::noinline]] const CachedRoutine* findRoutineSlow(FarPtr entry);
  [[gnu::noinline]] void releaseRetired();
  int callDepth_ = 0;                                     // routines now running
  std::vector<std::unique_ptr<InterruptHandler>> retired_;  // removed while running
  std::unordered_map<uint16_t, uint16_t> nextOffset_;  // per segment: next free entry offset
  std::vector<Attachment*> attachments_;
  InterruptController* pic_ = nullptr;

  bool interruptFlag_ = true;
  bool intr_ = false;
  int interruptDepth_ = 0;
  bool inDeliveryPoint_ = false;

  // Idle detection.
  bool idleDetection_ = true;
  bool tickless_ = true;
  static constexpr uint64_t kNoWaitEnd = UINT64_MAX;
  uint64_t waitEnds_ = kNoWaitEnd;  // the earliest end the spinning program gave since the last wake
  bool activity_ = false;  // since the last spin began
  uint32_t spins_ = 0;
  // Wall times in microseconds: the host clock's own reading, or the host's steady clock
  // (looked at every few delivery points) when the machine clock is simulated.
  uint64_t wallMicros();
  const bool simulated_;
  uint64_t now_ = 0;
  // Delivery points until the attachments are run for the time (a clock reading on a real clock).
  uint32_t untilLook_ = 1;
  uint32_t wallStride_ = 0;  // simulated clock: delivery points since the host's clock was read
  uint64_t lastActivity_ = 0;
  // The program's own processor time when a spin had lasted long enough on the wall clock.
  bool spinCpuMarked_ = false;
  uint64_t spinCpuMark_ = 0;
  uint64_t lastPump_ = 0;
  bool updateWanted_ = true;
  uint64_t nextUpdateDue_ = 0;  // machine time of the earliest timed event of an attachment
  IdleStats stats_;
};

// RAII: interrupts disabled for a scope, restored to what they were.
class InterruptsOff {
 public:
  explicit InterruptsOff(Machine& m) : m_(m), was_(m.interruptsEnabled()) { m_.cli(); }
  ~InterruptsOff() {
    if (was_) m_.sti();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  Machine& m_;
  bool was_;
};

}  // namespace vpc
