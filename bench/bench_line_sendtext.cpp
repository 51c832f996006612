// SendText of 80-byte lines to a TCP client with pacing off, in bytes per second, against a plain
// write(2) loop of the same lines to the same kind of socket.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "bench/line_bench_rig.h"

namespace {

constexpr size_t kLineBytes = 80;
constexpr size_t kTotalBytes = 2u << 20;

// Reads everything the other side sends until it has `total` bytes; returns when it has them.
void drainClient(int fd, size_t total, std::atomic<size_t>& got) {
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
  double t0 = mv::bench::wallSeconds();
  std::thread reader(drainClient, rig.client, lines * kLineBytes, std::ref(got));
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
  double t = mv::bench::wallSeconds() - t0;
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
  double t0 = mv::bench::wallSeconds();
  std::thread reader(drainClient, client, lines * kLineBytes, std::ref(got));
  for (size_t i = 0; i < lines; ++i) {
    if (write(server, text.data(), kLineBytes) != ssize_t(kLineBytes)) {
      std::perror("write");
      std::exit(1);
    }
  }
  reader.join();
  double t = mv::bench::wallSeconds() - t0;
  close(server);
  close(client);
  close(listener);
  return double(lines * kLineBytes) / t;
}

}  // namespace

int main() {
  // Both rates swing with what else the host does: the best of a few interleaved rounds of each.
  constexpr int kRounds = 5;
  double ours = 0, peer = 0;
  for (int i = 0; i < kRounds; ++i) {
    ours = std::max(ours, sendTextRate());
    peer = std::max(peer, writeRate());
  }
  std::fprintf(stderr, "  SendText %.0f bytes/s, write(2) %.0f bytes/s\n", ours, peer);
  std::printf("bench line_sendtext_bytes_per_second: %.0f (goal > 0)\n", ours);
  std::printf("bench line_sendtext_vs_write: %.3f (goal >= 0.8)\n", ours / peer);
  return 0;
}
