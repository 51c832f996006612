// A door's key wait on a real attachment: the program spins on the UART's line and modem status
// and the DOS clock for ten seconds while nothing arrives. With idle detection the machine should
// sleep between clock ticks: CPU time / wall time well under 1% of a core.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/config/virtual_pc.h"
#include "platform/uart/uart_registers.h"

namespace {

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;

  vpc::VpcConfig config;
  vpc::parseLineSpec("fd:" + std::to_string(pair[0]), config.com[0]);
  config.screen.kind = vpc::ScreenSpec::Kind::Headless;
  std::ostringstream diagnostics;
  vpc::VirtualPc pc(config, diagnostics);
  if (!pc.ok()) {
    std::fprintf(stderr, "bench_platform_idle: %s\n", pc.error().c_str());
    return 1;
  }
  vpc::Machine& m = pc.machine();
  const uint16_t base = vpc::kComPorts[0].base;
  // Open the UART as a driver would: DTR, RTS, OUT2.
  m.out8(uint16_t(base + 4), 0x0B);

  auto start = std::chrono::steady_clock::now();
  double cpu0 = cpuSeconds();
  uint64_t loops = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
    uint8_t lsr = m.in8(uint16_t(base + 5));
    uint8_t msr = m.in8(uint16_t(base + 6));
    vpc::Regs r;
    r.ax = 0x2C00;
    m.int86(0x21, r);
    if ((lsr & 0x01) || !(msr & 0x80)) break;  // a byte or a hang-up would end a key wait
    ++loops;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = cpuSeconds() - cpu0;
  std::printf("bench platform_keywait_cpu_per_wall: %.4f (goal < 0.01)\n", cpu / wall);
  std::fprintf(stderr, "sleeps/s %.1f, delivery points/s %.0f, interrupts/s %.1f\n", double(m.stats().sleeps) / wall,
               double(m.stats().deliveryPoints) / wall, double(m.stats().interrupts) / wall);
  std::printf("bench platform_keywait_loops_per_second: %.0f (goal > 18)\n", double(loops) / wall);
  close(pair[1]);
  return 0;
}
