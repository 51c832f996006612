#pragma once
// Program end as the run time does it: close the program's file, restore its interrupt vectors,
// free its memory, reset the display; the exit code is 0. The parts that belong to other layers
// (files, memory) come in as hooks; the vectors are put back from a copy taken at start.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/far_ptr.h"

namespace vpc {

class Machine;
class Screen;

class ProgramEnd {
 public:
  // Takes the copy of the interrupt vector table that the end puts back.
  ProgramEnd(Machine& machine, Screen* screen);

  // Runs at the end, the last one added first (close the file before freeing its memory, ...).
  void atEnd(std::string what, std::function<void()> hook);
  // Ends the program once; later calls do nothing. Returns the exit code.
  int finish();
  bool finished() const { return finished_; }

 private:
  Machine& machine_;
  Screen* screen_;
  std::array<FarPtr, 256> vectors_{};
  std::vector<std::pair<std::string, std::function<void()>>> hooks_;
  bool finished_ = false;
};

}  // namespace vpc
