#pragma once
// Four countdown timers (numbered 1-4) run down by the user clock tick (interrupt 1Ch), 18.2 times
// a second. 0 means expired or not loaded.
#include <array>
#include <cstdint>

#include "platform/machine/far_ptr.h"
#include "platform/machine/regs.h"

namespace vpc {
class Machine;
}

namespace mv {

constexpr uint32_t kTicksPerFiveMinutes = 5460;

class CountdownTimers {
 public:
  static constexpr int kCount = 4;

  explicit CountdownTimers(vpc::Machine& machine);
  // Unhooks the handler if it is still on the vector.
  ~CountdownTimers();
  CountdownTimers(const CountdownTimers&) = delete;
  CountdownTimers& operator=(const CountdownTimers&) = delete;

  void install();
  void remove();
  // Timer 0 is timer 1; numbers above 4 name no timer: a load is ignored, a read returns false.
  void set(uint16_t number, uint32_t ticks);
  bool read(uint16_t number, uint32_t& ticks);
  // Two timers as of the same tick.
  void read(uint16_t first, uint32_t& firstTicks, uint16_t second, uint32_t& secondTicks);

  vpc::FarPtr handlerEntry() const { return entry_; }
  vpc::FarPtr previousHandler() const { return previous_; }
  bool installed() const;

 private:
  void tick(vpc::Regs& r);
  // Tells the machine when the first loaded counter reaches 0.
  void sayNextExpiry();
  static int slot(uint16_t number);

  vpc::Machine& m_;
  vpc::FarPtr entry_;
  vpc::FarPtr previous_;
  bool inHandler_ = false;  // re-entry guard: a tick during the handler only chains
  std::array<uint32_t, kCount> counters_{};
  // The last expiry told and what it holds for: the first counter, and the machine times from
  // one tick boundary to the next (loops read their timers at every turn, many times a tick).
  struct ToldExpiry {
    uint32_t first = 0;
    uint64_t from = 1, before = 0, wakeAt = 0;
  } told_;
};

void InstallTimers(CountdownTimers& timers);
void SetTimer(CountdownTimers& timers, uint16_t number, uint32_t ticks);
// Leaves `ticks` as it was for a timer number above 4.
void ReadTimer(CountdownTimers& timers, uint16_t number, uint32_t& ticks);
// ReadTimer of `first`, then of `second`, with no tick between the two.
void ReadTwoTimers(CountdownTimers& timers, uint16_t first, uint32_t& firstTicks, uint16_t second,
                   uint32_t& secondTicks);
void RemoveTimers(CountdownTimers& timers);

}  // namespace mv
