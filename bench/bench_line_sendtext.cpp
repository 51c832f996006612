// SendText of 80-byte lines to a TCP client with pacing off, in bytes per second, against a plain
// write(2) loop of the same lines to the same kind of socket.
//
// How it is measured, and why: the figure is the sending thread's own processor time for the
// bytes, ours against the peer's, in rounds that take turns (one of ours, then one of the peer's),
// and the median of the rounds' ratios.
//   - The caller stands for a client on another machine, always waiting for the next bytes: its
//     reading thread runs at a real-time priority where the host allows it. Left to share the
//     cores, a busy host keeps it off the processor, the peer's writes then find nobody to wake
//     and the socket's receive work is done later in the reader or the kernel's own threads: the
//     peer looked four times cheaper beside a build than on a quiet machine (0.19 against 1.11)
//     while SendText cost the same in both.
//   - Wall time counts the waits for a core on a busy host, which are not the sender's cost;
//     the thread's processor time is what each way of sending costs.
//   - The median of the paired rounds does not let one lucky round of either side decide.
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "bench/line_bench_rig.h"

namespace {

constexpr size_t kLineBytes = 80;
constexpr size_t kTotalBytes = 2u << 20;

double threadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Whether the caller's thread may take a real-time priority (said once, on standard error).
bool callerAnswersPromptly() {
  static const bool allowed = [] {
    bool ok = false;
    std::thread probe([&ok] {
      sched_param p{};
      p.sched_priority = 1;
      ok = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
    });
    probe.join();
    if (!ok) std::fprintf(stderr, "bench_line_sendtext: the caller shares the cores with the sender\n");
    return ok;
  }();
  return allowed;
}

// Reads everything the other side sends until it has `total` bytes; returns when it has them.
void drainClient(int fd, size_t total, std::atomic<size_t>& got) {
  if (callerAnswersPromptly()) {
    sched_param p{};
    p.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
  }
  char buf[65536];
  while (got.load() < total) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    got += size_t(n);
  }
}

std::string line80() {
  std::string s;
  for (size_t i = 0; i < kLineBytes; ++i) s.push_back(char('!' + i % 90));
  return s;
}

double sendTextRate() {
  mv::bench::LineRig rig;
  std::atomic<size_t> got{0};
  std::string text = line80();
  size_t lines = kTotalBytes / kLineBytes;
  std::thread reader(drainClient, rig.client, lines * kLineBytes, std::ref(got));
  double t0 = threadCpuSeconds();
  mv::SerialStatus status = mv::kSerialDone;
  uint16_t sent = 0;
  for (size_t i = 0; i < lines; ++i) {
    mv::SendText(rig.machine, 1, text, kLineBytes, 1, mv::kNoEndCharacter, 5, status, sent);
    if (status != mv::kSerialDone || sent != kLineBytes) {
      std::fprintf(stderr, "SendText: status %d, sent %d\n", int(status), int(sent));
      std::exit(1);
    }
  }
  while (got.load() < lines * kLineBytes) rig.machine.deliveryPoint();
  double t = threadCpuSeconds() - t0;
  reader.join();
  std::fprintf(stderr, "  %.1f delivery points, %.2f interrupts per byte\n",
               double(rig.machine.stats().deliveryPoints) / double(lines * kLineBytes),
               double(rig.machine.stats().interrupts) / double(lines * kLineBytes));
  return double(lines * kLineBytes) / t;
}

double writeRate() {
  int port = 0;
  int listener = mv::bench::listenLoopback(port);
  int server = mv::bench::connectLoopback(port);
  int client = accept(listener, nullptr, nullptr);
  int one = 1;
  setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // as the door's line has it
  std::atomic<size_t> got{0};
  std::string text = line80();
  size_t lines = kTotalBytes / kLineBytes;
  std::thread reader(drainClient, client, lines * kLineBytes, std::ref(got));
  double t0 = threadCpuSeconds();
  for (size_t i = 0; i < lines; ++i) {
    if (write(server, text.data(), kLineBytes) != ssize_t(kLineBytes)) {
      std::perror("write");
      std::exit(1);
    }
  }
  double t = threadCpuSeconds() - t0;
  reader.join();
  close(server);
  close(client);
  close(listener);
  return double(lines * kLineBytes) / t;
}

}  // namespace

int main() {
  // Rounds that take turns; the median of each round's ratio (and of each side's rate, shown).
  constexpr int kRounds = 7;
  std::vector<double> ours, peer, ratios;
  for (int i = 0; i < kRounds; ++i) {
    ours.push_back(sendTextRate());
    peer.push_back(writeRate());
    ratios.push_back(ours.back() / peer.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::fprintf(stderr, "  SendText %.0f bytes/s, write(2) %.0f bytes/s of processor time (medians); ratios", median(ours),
               median(peer));
  for (double r : ratios) std::fprintf(stderr, " %.2f", r);
  std::fprintf(stderr, "\n");
  std::printf("bench line_sendtext_bytes_per_second: %.0f (goal > 0)\n", median(ours));
  std::printf("bench line_sendtext_vs_write: %.3f (goal >= 0.8)\n", median(ratios));
  return 0;
}
