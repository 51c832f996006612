#pragma once
// What the processor asks of the interrupt controller that drives its INTR input: the acknowledge
// cycle, which names the vector to run.

namespace vpc {

class InterruptController {
 public:
  // Marks the request in service and returns its vector, or -1 when none is waiting; `irqOut`
  // gets the request line's number.
  virtual int acknowledge(int* irqOut = nullptr) = 0;

 protected:
  ~InterruptController() = default;
};

}  // namespace vpc
