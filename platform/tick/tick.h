#pragma once
// The PC timer's channel 0 and the BIOS clock-tick handler. Channel 0 raises IRQ 0 every
// 65536 / 1193182 seconds (about 18.2 Hz). The BIOS handler at vector 08h counts the day's ticks at
// 0040:006Ch (wrapping at midnight and setting the flag at 0040:0070h), calls the user tick
// interrupt 1Ch, then acknowledges the controller.
//
// Ticks the program could not take at once (interrupts off, a long host call, a machine asleep
// until the event its program waits for) are owed and raised one after another, so the count of
// ticks always matches the clock.
#include <cstdint>

#include "platform/machine/attachment.h"
#include "platform/machine/far_ptr.h"

namespace vpc {

class Machine;
class PicPair;

constexpr uint8_t kTimerVector = 0x08;
constexpr uint8_t kUserTickVector = 0x1C;

class TickGenerator : public Attachment {
 public:
  // Installs the BIOS tick handler, loads the day's tick count from the clock's time of day and
  // starts counting from the clock's present time.
  TickGenerator(Machine& machine, PicPair& pic);
  ~TickGenerator() override;
  TickGenerator(const TickGenerator&) = delete;
  TickGenerator& operator=(const TickGenerator&) = delete;

  void update(uint64_t nowMicros) override;
  std::optional<uint64_t> nextEventMicros() const override;
  // The program's wait says when it ends (Machine::wakeAt): the ticks in between are raised
  // one after another when the machine wakes, each as it would have come, so the day's count and
  // every handler on the tick see all of them before the program looks again.
  std::optional<uint64_t> nextEventWhenIdle() const override;

  uint64_t ticksRaised() const { return raised_; }
  FarPtr biosHandler() const { return handler_; }

 private:
  void biosTick();

  Machine& machine_;
  PicPair& pic_;
  FarPtr handler_;
  uint64_t firstTick_ = 0;  // index of the first tick boundary after start
  uint64_t due_ = 0;        // ticks whose time has come
  uint64_t raised_ = 0;     // ticks raised on IRQ 0
  uint64_t nextDueMicros_ = 0;  // when the next tick boundary comes
};

}  // namespace vpc
