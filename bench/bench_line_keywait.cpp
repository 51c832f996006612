// The door waiting for a key: ReceiveCount and CarrierPresent in a loop on a real connection for
// ten seconds of the DOS clock. The machine must notice the spin and sleep: CPU time / wall time.
#include "bench/line_bench_rig.h"
#include "line/clock/deadline.h"

int main() {
  mv::bench::LineRig rig;
  double cpu0 = mv::bench::cpuSeconds(), wall0 = mv::bench::wallSeconds();
  mv::Deadline deadline = mv::StartDeadline(rig.machine, 10);
  uint64_t loops = 0;
  uint16_t waiting = 0, carrier = 1;
  while (waiting == 0 && carrier == 1 && !mv::DeadlinePassed(rig.machine, deadline)) {
    mv::ReceiveCount(rig.machine, 1, waiting);
    mv::CarrierPresent(rig.machine, 1, carrier);
    ++loops;
  }
  double cpu = mv::bench::cpuSeconds() - cpu0, wall = mv::bench::wallSeconds() - wall0;
  if (waiting != 0 || carrier != 1) {
    std::fprintf(stderr, "the line changed during the key wait\n");
    return 1;
  }
  std::printf("bench line_keywait_cpu_per_wall: %.4f (goal < 0.01)\n", cpu / wall);
  std::fprintf(stderr, "  %.2f s wall, %.3f s cpu, %llu loops, %llu sleeps\n", wall, cpu,
               (unsigned long long)loops, (unsigned long long)rig.machine.stats().sleeps);
  return 0;
}
