/*
 * Copies all 256 interrupt vectors on construction, so it must be built before the program
 * installs its own handlers; finish() then runs the hooks, restores the vectors and resets the
 * display.
 */
#include "platform/runtime/program_end.h"

#include "platform/machine/machine.h"
#include "platform/screen/screen.h"

namespace vpc {

ProgramEnd::ProgramEnd(Machine& machine, Screen* screen) : machine_(machine), screen_(screen) {
  for (int n = 0; n < 256; ++n) vectors_[size_t(n)] = machine_.getVector(uint8_t(n));
}

void ProgramEnd::atEnd(std::string what, std::function<void()> hook) {
  hooks_.emplace_back(std::move(what), std::move(hook));
}

int ProgramEnd::finish() {
  if (finished_) return 0;
  // Set before the hooks run, so a hook calling finish() returns at once.
  finished_ = true;
  for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it)
    if (it->second) it->second();
  hooks_.clear();
  {
    // A tick must not reach a handler half put back.
    InterruptsOff off(machine_);
    for (int n = 0; n < 256; ++n) machine_.setVector(uint8_t(n), vectors_[size_t(n)]);
  }
  if (screen_) screen_->resetDisplay();
  return 0;
}

}  // namespace vpc
