// A 16 MB ZMODEM download over a local TCP line: the door's protocol driver ("dsz.com", the bridge
// relaying lrzsz's sender to the caller's line) against the same sender talking straight to the
// receiver over the same kind of socket. The figure is the bridge's bytes per second as a share
// of the direct sender's: the median of the rounds' ratios, each round one transfer of each way
// back to back (so both see the same weather on a shared host).
//
// How it is measured, and why:
//   - A transfer of 4 MB took 40-60 ms, the start of both programs included: one late wake-up on
//     a busy host moved the best of three by a quarter (0.84-1.19). Transfers are 16 MB now.
//   - On a busy host the wall time of a transfer says how much of the processors the other
//     programs leave its programs, and the bridge has one more program to schedule (the relay):
//     single rounds went from 0.47 to 2.25 beside a build. The benchmark and the programs it
//     starts (the relay, sz and rz) run at a real-time priority where the host allows it, so
//     each transfer takes the time its own programs need, on a quiet host and a busy one alike.
//   - The median of the paired rounds does not let one lucky round of either way decide.
// Running MV_BENCH_TRACE=1 shows each round's times.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/config/virtual_pc.h"
#include "platform/dos/child_program.h"
#include "platform/dsz_bridge/dsz_bridge.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kFileBytes = 16 << 20;
constexpr int kRounds = 5;

// Both ends of a fresh loopback TCP connection: [0] the door's line, [1] the caller's.
bool tcpPair(int ends[2]) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return false;
  // The kernel completes this connection from the listen queue before accept is called, so one
  // thread can set up both ends in turn.
  ends[1] = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(ends[1], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  ends[0] = accept(listener, nullptr, nullptr);
  close(listener);
  int one = 1;
  // Without this, small protocol frames could be held back until earlier data is acknowledged.
  // Both ends get it, for the direct and the bridged runs alike.
  for (int i = 0; i < 2; ++i) setsockopt(ends[i], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return ends[0] >= 0;
}

// The same socket is passed twice because the transfer programs both read and write the line. The
// process id starts at -1 for a program that does not start.
pid_t start(const std::vector<std::string>& argv, const fs::path& dir, int fd) {
  pid_t pid = -1;
  vpc::startHostProgram(argv, dir.string(), vpc::ChildStdio{fd, fd, -1, true}, pid);
  return pid;
}

// Compares sizes, not contents. Existence is tested first because file_size throws for a missing
// file.
bool receivedWhole(const fs::path& received, const fs::path& sent) {
  return fs::exists(received) && fs::file_size(received) == fs::file_size(sent);
}

// Seconds for the direct sender, or a negative number on failure.
double direct(const fs::path& cd, const fs::path& received) {
  int ends[2];
  if (!tcpPair(ends)) return -1;
  // A file left by the run before would otherwise pass the size check even if nothing arrived this
  // time.
  fs::remove(received / "big.bin");
  auto t0 = Clock::now();
  // The clock is already running, so the start of both programs counts, as it does in the bridged
  // run.
  pid_t rz = start({"rz", "--binary", "--quiet"}, received, ends[1]);
  pid_t sz = start({"sz", "--zmodem", "--binary", "--quiet", (cd / "big.bin").string()}, cd, ends[0]);
  int a = vpc::waitHostProgram(sz, std::nullopt).value_or(-1);
  int b = vpc::waitHostProgram(rz, std::nullopt).value_or(-1);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  close(ends[0]);
  close(ends[1]);
  // The time counts only if both programs exit with 0 and the file has its full size.
  return a == 0 && b == 0 && receivedWhole(received / "big.bin", cd / "big.bin") ? s : -1;
}

// Same receiver, file and kind of socket as in direct, with only the sending side replaced. It
// also returns seconds, or -1 on failure.
double bridged(const fs::path& door, const fs::path& cd, const fs::path& received) {
  int ends[2];
  if (!tcpPair(ends)) return -1;
  fs::remove(received / "big.bin");
  vpc::VpcConfig config;
  // The door's end of the connection becomes COM1, and the sent file's directory becomes drive E:,
  // where the command below finds it.
  if (!vpc::parseLauncherOptions({"--com1=fd:" + std::to_string(ends[0]), "--drive=C:" + door.string(),
                                  "--drive=E:" + cd.string() + ",ro", "--screen=headless"},
                                 config)
           .ok)
    return -1;
  std::ostringstream diagnostics;
  double s = -1;
  {
    // Built before the clock starts, so setting up the machine is not timed. The block also
    // destroys it before the sockets are closed.
    vpc::VirtualPc pc(config, diagnostics);
    auto t0 = Clock::now();
    // The receiver has to be running first, because the exec call below carries the whole sending
    // side on this thread.
    pid_t rz = start({"rz", "--binary", "--quiet"}, received, ends[1]);
    vpc::DosError e = pc.dos().exec("dsz.com", " port 1 speed 38400 handshake both  sz E:\\BIG.BIN");
    int b = vpc::waitHostProgram(rz, std::nullopt).value_or(-1);
    s = std::chrono::duration<double>(Clock::now() - t0).count();
    // The exec call, the program's own return code and the receiver can each fail separately, so
    // all three are checked.
    if (e != vpc::DosError::kNone || pc.dos().returnCode() != 0 || b != 0) s = -1;
  }
  close(ends[0]);
  close(ends[1]);
  return s > 0 && receivedWhole(received / "big.bin", cd / "big.bin") ? s : -1;
}

// The benchmark and the programs it starts ahead of the host's other programs (said on standard
// error when the host refuses).
void runAhead() {
  sched_param priority{};
  priority.sched_priority = 1;
  if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
    std::fprintf(stderr, "bench_download: the transfers share the processors with the host's other programs\n");
}

}  // namespace

int main() {
  runAhead();
  fs::path root = fs::temp_directory_path() / ("bench_download." + std::to_string(getpid()));
  fs::path door = root / "door", cd = root / "cd", received = root / "received";
  for (const fs::path& p : {door, cd, received}) fs::create_directories(p);
  {
    std::mt19937 random(42);
    std::string bytes(kFileBytes, '\0');
    for (char& c : bytes) c = char(random());
    std::ofstream(cd / "big.bin", std::ios::binary) << bytes;
  }
  std::vector<double> ratios, rates;
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round) {
    double d = direct(cd, received), b = bridged(door, cd, received);
    if (d <= 0 || b <= 0) ok = false;
    ratios.push_back(d / b);
    if (std::getenv("MV_BENCH_TRACE")) std::fprintf(stderr, "  direct %.1f ms, bridged %.1f ms\n", d * 1e3, b * 1e3);
    rates.push_back(kFileBytes / b);
  }
  fs::remove_all(root);
  if (!ok) {
    std::printf("bench download_zmodem_vs_direct_sz: failed (goal >= 0.9)\n");
    return 1;
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::fprintf(stderr, "  ratios");
  for (double r : ratios) std::fprintf(stderr, " %.2f", r);
  std::fprintf(stderr, "\n");
  std::printf("bench download_zmodem_bytes_per_second: %.0f (goal >= 1000000)\n", median(rates));
  std::printf("bench download_zmodem_vs_direct_sz: %.2f (goal >= 0.9)\n", median(ratios));
  return 0;
}
