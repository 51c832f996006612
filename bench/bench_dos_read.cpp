// A program that reads a file one byte per DOS call, as the text-file helpers do, with the
// machine's idle detection on and off: file activity must keep the machine from ever sleeping,
// so both runs should go equally fast.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kFileSize = 2 * 1024 * 1024;
constexpr int kRounds = 3;
constexpr vpc::FarPtr kName{0x2000, 0x0000};
constexpr vpc::FarPtr kBuffer{0x2100, 0x0000};

// Bytes per second of one pass over the file; 0 when something went wrong.
double readPass(const fs::path& dir, bool idleDetection) {
  vpc::HostClock clock;
  vpc::Machine machine(clock);
  machine.setIdleDetection(idleDetection);
  vpc::DosConfig config;
  config.drives['C'] = vpc::DosDrive{dir.string(), false};
  vpc::Dos dos(machine, config);

  const char name[] = "BENCH.DAT";
  machine.writeBlock(kName, name, sizeof name);
  vpc::Regs r;
  r.ax = vpc::kDosOpen << 8;
  r.ds = kName.seg;
  r.dx = kName.off;
  machine.int86(vpc::kDosVector, r);
  if (r.carry()) return 0;
  uint16_t handle = r.ax;

  size_t total = 0;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    vpc::Regs read;
    read.ax = vpc::kDosRead << 8;
    read.bx = handle;
    read.cx = 1;
    read.ds = kBuffer.seg;
    read.dx = kBuffer.off;
    machine.int86(vpc::kDosVector, read);
    if (read.carry() || read.ax == 0) break;
    total += read.ax;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (total != kFileSize || seconds <= 0) return 0;
  return double(total) / seconds;
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "bench_dos_read.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  fs::path dir = tmpl;
  {
    std::ofstream out(dir / "bench.dat", std::ios::binary);
    std::string block(4096, 'x');
    for (size_t i = 0; i < kFileSize / block.size(); ++i) out << block;
  }
  double on = 0, off = 0;
  readPass(dir, true);  // warm the page cache
  for (int i = 0; i < kRounds; ++i) {
    on = std::max(on, readPass(dir, true));
    off = std::max(off, readPass(dir, false));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (on == 0 || off == 0) {
    std::fprintf(stderr, "bench_dos_read: reading the file failed\n");
    return 1;
  }
  std::printf("bench dos_read_bytes_per_second: %.0f (goal >= 1000000)\n", on);
  std::printf("bench dos_read_idle_ratio: %.3f (goal >= 0.95)\n", on / off);
  return 0;
}
