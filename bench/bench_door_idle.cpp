// The door idling at its main menu for 30 seconds on a real attachment: marvoth runs as its own
// process with its line connected back to us over loopback TCP, as a board's socket mode has it.
// Figures: the door's CPU time over wall time while it waits and how often it woke up a second
// (its voluntary context switches: each sleep in poll that ended), from /proc, and its peak
// resident memory. Then 64 doors at their menus at once for 20 seconds (a board's nodes waiting
// for callers' keys): their processor time together over wall time, the share of one core.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/door_bench_rig.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kIdleSeconds = 30;
constexpr int kManyDoors = 64;
constexpr int kManyIdleSeconds = 20;

// Ends the process from any depth, so the helpers below need no error results.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_door_idle: %s\n", why.c_str());
  std::exit(1);
}

// The door's files in a fresh directory: 60 minutes left, a 115200 connect.
fs::path doorDirectory() {
  fs::path dir = fs::temp_directory_path() / ("bench_door_idle." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  door_bench::WriteDoorFiles(dir);
  return dir;
}

// Nanosecond-exact from the scheduler where the kernel keeps it (the clock-tick count of stat
// cannot tell 1 ms from 10 over the run).
double cpuSecondsOf(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return double(ns) / 1e9;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  if (close == std::string::npos) fail("cannot read the door's /proc stat");
  std::istringstream rest(all.substr(close + 2));
  std::vector<std::string> f;
  for (std::string w; rest >> w;) f.push_back(w);
  // Fields after the name: state is 3, utime 14 and stime 15 (1-based in proc(5)).
  if (f.size() < 13) fail("short /proc stat");
  return double(std::stoull(f[11]) + std::stoull(f[12])) / double(sysconf(_SC_CLK_TCK));
}

long wakeUps(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  fail("no context switches in /proc status");
}

// Reads from the caller's socket until `text` has come (or the time is up).
void readUntil(int fd, std::string& seen, const std::string& text, int seconds) {
  auto until = Clock::now() + std::chrono::seconds(seconds);
  // The search covers everything received so far, so a text split over two reads is found, and one
  // that came with an earlier read returns at once.
  while (seen.find(text) == std::string::npos) {
    if (Clock::now() > until) fail("the door did not send \"" + text + "\"");
    pollfd p{fd, POLLIN, 0};
    // The short wait lets the deadline be checked even when the door sends nothing.
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) fail("the door hung up");
    seen.append(buf, size_t(n));
  }
}

// A door started in `dir`, its line connecting to the loopback port of `line`.
pid_t startDoor(const fs::path& door, const fs::path& dir, const std::string& line) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    execl(door.c_str(), "marvoth", line.c_str(), "--screen=headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Reads what has come from any of the callers, for `seconds`.
void readWhileIdle(const std::vector<int>& callers, double seconds) {
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<pollfd> fds;
  for (int fd : callers) fds.push_back(pollfd{fd, POLLIN, 0});
  while (Clock::now() < until) {
    if (poll(fds.data(), fds.size(), 500) <= 0) continue;
    for (pollfd& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char buf[256];
      if (recv(p.fd, buf, sizeof buf, 0) <= 0) fail("a door hung up while idle");
    }
  }
}

// kManyDoors doors at their menus at once: their processor time together over wall time.
double manyDoorsIdle(const fs::path& door, int listener, const std::string& line) {
  std::vector<fs::path> dirs;
  std::vector<pid_t> pids;
  std::vector<int> callers;
  for (int i = 0; i < kManyDoors; ++i) {
    fs::path dir = fs::temp_directory_path() / ("bench_door_idle." + std::to_string(getpid()) + "." + std::to_string(i));
    fs::remove_all(dir);
    fs::create_directories(dir);
    door_bench::WriteDoorFiles(dir);
    dirs.push_back(dir);
    pids.push_back(startDoor(door, dir, line));
    // Each door's caller is whoever connects next: which door it is does not matter here.
    int caller = accept(listener, nullptr, nullptr);
    if (caller < 0) fail("a door did not connect");
    callers.push_back(caller);
  }
  std::vector<std::string> seen(callers.size());
  for (size_t i = 0; i < callers.size(); ++i) {
    readUntil(callers[i], seen[i], "Type Any Key to continue.", 60);
    send(callers[i], " ", 1, 0);
  }
  for (size_t i = 0; i < callers.size(); ++i) readUntil(callers[i], seen[i], "Minutes Left.", 60);
  readWhileIdle(callers, 1);  // the last doors' screens settle

  double cpu0 = 0;
  for (pid_t pid : pids) cpu0 += cpuSecondsOf(pid);
  auto wall0 = Clock::now();
  readWhileIdle(callers, kManyIdleSeconds);
  double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  double cpu = -cpu0;
  for (pid_t pid : pids) cpu += cpuSecondsOf(pid);

  for (size_t i = 0; i < callers.size(); ++i) send(callers[i], "r", 1, 0);
  for (size_t i = 0; i < callers.size(); ++i) readUntil(callers[i], seen[i], "goodbye.txt screen", 60);
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a door did not exit with status 0");
  }
  for (int fd : callers) close(fd);
  for (const fs::path& dir : dirs) fs::remove_all(dir);
  std::fprintf(stderr, "  %d doors: %.1f s wall at their menus, %.3f s cpu together\n", kManyDoors, wall, cpu);
  return cpu / wall;
}

}  // namespace

int main() {
  fs::path door = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "programs" / "marvoth";
  if (!fs::exists(door)) fail("no " + door.string());
  fs::path dir = doorDirectory();

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, kManyDoors) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    fail("cannot listen on loopback");
  std::string line = "--line=connect:127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  pid_t pid = startDoor(door, dir, line);
  int caller = accept(listener, nullptr, nullptr);
  if (caller < 0) fail("the door did not connect");

  std::string seen;
  readUntil(caller, seen, "Type Any Key to continue.", 30);
  send(caller, " ", 1, 0);
  readUntil(caller, seen, "Minutes Left.", 30);

  double cpu0 = cpuSecondsOf(pid);
  long wakes0 = wakeUps(pid);
  auto wall0 = Clock::now();
  std::string idle;
  auto until = wall0 + std::chrono::seconds(kIdleSeconds);
  while (Clock::now() < until) {
    pollfd p{caller, POLLIN, 0};
    if (poll(&p, 1, 500) > 0) {
      char buf[256];
      if (recv(caller, buf, sizeof buf, 0) <= 0) fail("the door hung up while idle");
    }
  }
  double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  double cpu = cpuSecondsOf(pid) - cpu0;
  long wakes = wakeUps(pid) - wakes0;
  long rss = door_bench::PeakRssKb(pid);

  send(caller, "r", 1, 0);
  readUntil(caller, seen, "goodbye.txt screen", 30);
  int status = 0;
  waitpid(pid, &status, 0);
  close(caller);
  fs::remove_all(dir);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the door did not exit with status 0");

  std::printf("bench door_idle_cpu_per_wall: %.5f (goal < 0.0003)\n", cpu / wall);
  std::printf("bench door_idle_wakeups_per_second: %.2f (goal < 2)\n", double(wakes) / wall);
  std::printf("bench door_peak_rss_kb: %ld (goal < 32768)\n", rss);
  std::fflush(stdout);
  std::fprintf(stderr, "  %.1f s wall at the main menu, %.3f s cpu, %ld wake-ups\n", wall, cpu, wakes);

  const double share = manyDoorsIdle(door, listener, line);
  close(listener);
  std::printf("bench door_idle_64_cpu_share: %.4f (goal < 0.02)\n", share);
  return 0;
}
