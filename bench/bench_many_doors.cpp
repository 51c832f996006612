// Many doors searching one catalog at once: real `marvoth` processes, each in a door directory of
// its own (the catalog's files linked into it), each with a caller on a socket that types text
// searches for a word no description holds and answers the page prompt with ESC, over and over.
//
// Two figures, both 1.0 when no door slows another beyond sharing the processors:
// - many_doors_throughput_vs_one: the N doors' searches per second against min(N, cores) times one
//   door's. On a shared host the doors have what the other programs leave them, so this one moves
//   with the host's load; it is the figure a board's operator sees.
// - many_doors_search_time_vs_one: how long a search takes a door among N at once against a door
//   alone, not counting the time a door waits for a free processor: each door's time in the counted
//   span less its wait in the scheduler's run queue (from /proc/PID/schedstat), over the searches it
//   finished. That is its processor time and its sleeps (for the caller, a lock, a file), and it
//   stays steady whatever else the host runs.
// One door alone is measured before and after the N, and the mean of the two is taken, as the
// weather of the host moves.
//
//   bench_many_doors [CARDS [DOORS [SECONDS]]]      defaults 100000, 32, 8
//   MV_BENCH_DOOR=WRAPPER runs WRAPPER with the door's arguments instead (perf, strace);
//   MV_BENCH_TRACE=1 shows each caller's steps with their times;
//   MV_BENCH_ON_DISK=1 works in TMPDIR instead of /dev/shm (the flushes then reach a disk);
//   MV_BENCH_CALLER_SHARES=1 leaves the caller at the doors' priority.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/catalog_bench_rig.h"
#include "cards/card_store.h"
#include "index/index_engine.h"

namespace {

using namespace mv::bench;

constexpr const char* kMissingWord = "NOSUCHWORD";
constexpr std::string_view kKeyWait = "Type Any Key to continue.";
constexpr std::string_view kMenu = "Minutes Left.";
constexpr std::string_view kTextPrompt = "zzz)";
constexpr std::string_view kPagePrompt = "[C]ontinue [M]ark [ESC] abort>_";
const char* kCatalogFiles[] = {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02", "vol-idx.xdf"};

// The catalog of bench_door_search: names, sizes and descriptions of common words.
bool BuildCatalog(const fs::path& dir, int cards) {
  static const char* kWords[] = {"utility", "game", "shareware", "version", "for", "DOS", "with", "source",
                                 "registered", "fast", "small", "editor", "viewer", "player", "the", "best",
                                 "archive", "modem", "terminal", "graphics", "sound", "disk", "menu", "door"};
  fs::copy_file(fs::path(MV_SOURCE_DIR) / "data" / "vol-idx.xdf", dir / "vol-idx.xdf");
  CatalogPc pc(dir);
  mv::CardStore store{pc.machine};
  mv::IndexEngine engine{store};
  engine.SetCommitAtClose(true);
  mv::CardLayout master = mv::CardLayout::Build(mv::kMasterCard);
  mv::CardFile file;
  mv::IndexStatus status;
  engine.OPEN_INDEXED_CARDFILE(mv::kOpenOrCreate, file, "vol-idx.crd", "vol-idx.xdf", master, status);
  if (status != mv::IndexStatus::kDone) return false;
  std::mt19937 rng(1995);
  std::string message;
  for (int n = 0; n < cards; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", n);
    std::string text;
    while (text.size() < 30) text += std::string(text.empty() ? "" : " ") + kWords[rng() % std::size(kWords)];
    FillMaster(master, name, std::to_string(1000 + rng() % 2000000), "01-02-95", text,
               std::to_string(10 + n / 2500), "\\FILES");
    engine.RMS_ADD_ITEM(file, status, message);
    if (status != mv::IndexStatus::kDone) return false;
  }
  engine.RMS_CLOSE_CARDFILE(file, status);
  return status == mv::IndexStatus::kDone;
}

// A door directory: the sample's text screens, marvoth.cfg, door.sys and userinfo.dat, and the
// catalog's files as links to the one catalog.
bool MakeNode(const fs::path& catalog, const fs::path& node) {
  std::error_code ec;
  fs::create_directory(node, ec);
  for (const auto& entry : fs::directory_iterator(fs::path(MV_SOURCE_DIR) / "demo", ec))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), node / entry.path().filename(), ec);
  for (const char* name : kCatalogFiles) fs::create_hard_link(catalog / name, node / name, ec);
  return !ec;
}

// One door and its caller, who types text searches one after another.
struct Node {
  enum Step { kGreeting, kMenu, kTextPrompt, kListing, kLeaving };
  pid_t pid = -1;
  int fd = -1;
  Step step = kGreeting;
  std::string seen;  // what arrived since the caller's last key
  int searches = 0;  // finished within the counted time
  int all = 0;       // finished at all
  bool counting = false;
  Step traced = kGreeting;
};

pid_t StartDoor(const fs::path& node, const fs::path& disc, int socket) {
  std::string line = "--line=fd:3", drive = "--drive=D:" + disc.string() + ",ro";
  pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  dup2(socket, 3);
  if (chdir(node.c_str()) != 0) _exit(127);
  // MV_BENCH_DOOR runs another program in its place (a wrapper that profiles the door).
  const char* program = std::getenv("MV_BENCH_DOOR") ? std::getenv("MV_BENCH_DOOR") : MV_MARVOTH;
  execl(program, "marvoth", line.c_str(), "--screen=headless", drive.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

void Send(Node& n, std::string_view text) {
  n.seen.clear();
  if (write(n.fd, text.data(), text.size()) < 0) n.step = Node::kLeaving;
}

// The caller's answer to what the door has sent; true when a search has just ended.
bool Answer(Node& n, bool searching) {
  auto shown = [&](std::string_view text) { return n.seen.find(text) != std::string::npos; };
  switch (n.step) {
    case Node::kGreeting:
      if (shown(kKeyWait)) {
        n.step = Node::kMenu;
        Send(n, " ");
      }
      return false;
    case Node::kMenu:
      if (!shown(kMenu)) return false;
      if (searching) {
        n.step = Node::kTextPrompt;
        Send(n, "t");
      } else {
        n.step = Node::kLeaving;
        Send(n, "r");
      }
      return false;
    case Node::kTextPrompt:
      if (shown(kTextPrompt)) {
        n.step = Node::kListing;
        Send(n, std::string(kMissingWord) + "\r");
      }
      return false;
    case Node::kListing:
      if (!shown(kPagePrompt)) return false;
      n.step = Node::kMenu;
      Send(n, "\x1b");
      return true;
    case Node::kLeaving:
      return false;
  }
  return false;
}

// A process's time on a processor and waiting in the run queue, in seconds; false if unknown.
bool SchedulerTimes(pid_t pid, double& running, double& queued) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long run = 0, wait = 0;
  if (!(in >> run >> wait)) return false;
  running = double(run) / 1e9;
  queued = double(wait) / 1e9;
  return true;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What a run of N doors measured, over the span counted.
struct Measured {
  double perSecond = 0;     // the doors' searches per second together
  double cpuPerSearch = 0;  // processor time per search over the whole run (starts included)
  double ownPerSearch = -1; // each door's time less its run-queue wait, per search (-1: unknown)
  double queuedShare = 0;   // of the doors' time in the span, the share spent in the run queue
};

// N doors at once, counted over `seconds` once every door has finished its first search.
Measured SearchesPerSecond(const fs::path& work, int doors, double seconds) {
  Measured result;
  const double cpuBefore = ChildrenCpuSeconds();
  std::vector<Node> nodes(static_cast<size_t>(doors));
  for (int i = 0; i < doors; ++i) {
    fs::path node = work / ("node" + std::to_string(i));
    int pair[2];
    if (!fs::exists(node) && !MakeNode(work / "catalog", node)) return result;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return result;
    nodes[size_t(i)].pid = StartDoor(node, work / "cd", pair[1]);
    close(pair[1]);
    nodes[size_t(i)].fd = pair[0];
  }
  std::vector<pollfd> fds(nodes.size());
  Clock::time_point start{}, end{};
  bool counting = false, searching = true;
  // Each door's scheduler times at the start and at the end of the counted span.
  std::vector<double> running0(nodes.size()), queued0(nodes.size()), running1(nodes.size()), queued1(nodes.size());
  bool timesKnown = true;
  auto readTimes = [&](std::vector<double>& running, std::vector<double>& queued) {
    for (size_t i = 0; i < nodes.size(); ++i)
      timesKnown = SchedulerTimes(nodes[i].pid, running[i], queued[i]) && timesKnown;
  };
  int open = doors;
  auto deadline = Clock::now() + std::chrono::seconds(120);
  while (open > 0 && Clock::now() < deadline) {
    for (size_t i = 0; i < nodes.size(); ++i) fds[i] = pollfd{nodes[i].fd, POLLIN, 0};
    if (poll(fds.data(), fds.size(), 200) < 0) break;
    for (size_t i = 0; i < nodes.size(); ++i) {
      Node& n = nodes[i];
      if (n.fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      ssize_t got = read(n.fd, buffer, sizeof buffer);
      if (got <= 0) {
        close(n.fd);
        n.fd = -1;
        --open;
        continue;
      }
      n.seen.append(buffer, size_t(got));
      if (n.seen.size() > 4096) n.seen.erase(0, n.seen.size() - 256);
      const bool ended = Answer(n, searching);
      if (ended && counting) ++n.searches;
      if (ended) ++n.all;
      if (ended) n.counting = true;  // its first search is over
      if (std::getenv("MV_BENCH_TRACE") && n.step != n.traced) {
        static Clock::time_point last = Clock::now();
        std::fprintf(stderr, "door %zu step %d after %.1f ms\n", i, int(n.step), Seconds(last) * 1000);
        last = Clock::now();
        n.traced = n.step;
      }
    }
    auto now = Clock::now();
    if (!counting && searching && std::all_of(nodes.begin(), nodes.end(), [](const Node& n) { return n.counting; })) {
      counting = true;
      start = now;
      readTimes(running0, queued0);
    }
    if (counting && searching && now - start >= std::chrono::duration<double>(seconds)) {
      searching = false;
      end = now;
      counting = false;
      readTimes(running1, queued1);
    }
  }
  for (Node& n : nodes) {
    if (n.fd >= 0) close(n.fd);
    int status = 0;
    if (n.pid > 0 && waitpid(n.pid, &status, WNOHANG) == 0) {
      kill(n.pid, SIGHUP);
      waitpid(n.pid, &status, 0);
    }
  }
  int total = 0, all = 0;
  for (const Node& n : nodes) total += n.searches;
  for (const Node& n : nodes) all += n.all;
  result.cpuPerSearch = all > 0 ? (ChildrenCpuSeconds() - cpuBefore) / all : 0;
  double counted = std::chrono::duration<double>(end - start).count();
  if (counted <= 0 || total == 0) return result;
  result.perSecond = total / counted;
  if (timesKnown) {
    double queued = 0;
    for (size_t i = 0; i < nodes.size(); ++i) queued += queued1[i] - queued0[i];
    result.ownPerSearch = (counted * double(nodes.size()) - queued) / total;
    result.queuedShare = queued / (counted * double(nodes.size()));
  }
  return result;
}

// The callers stand for people on other machines: they must not wait for the cores the doors
// keep busy, or every door waits for its caller's answer (spinning a while before it sleeps) and
// the figure measures the callers. Where the host allows it, the caller answers as soon as a
// door has written (a real-time priority its doors do not inherit).
void AnswerPromptly() {
  sched_param priority{};
  priority.sched_priority = 1;
  if (std::getenv("MV_BENCH_CALLER_SHARES") || sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &priority) != 0)
    std::fprintf(stderr, "bench_many_doors: the caller shares the cores with the doors\n");
}

int Cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int main(int argc, char** argv) {
  int cards = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  int doors = argc > 2 ? std::max(1, std::atoi(argv[2])) : 32;
  double seconds = argc > 3 ? std::max(1.0, std::atof(argv[3])) : 8.0;
  if (fs::is_directory("/dev/shm") && !std::getenv("MV_BENCH_ON_DISK")) setenv("TMPDIR", "/dev/shm", 1);
  ScratchDir scratch("bench_many_doors");
  if (scratch.path.empty()) return 1;
  std::error_code ec;
  fs::create_directories(scratch.path / "catalog", ec);
  fs::create_directories(scratch.path / "cd" / "FILES", ec);
  auto built = Clock::now();
  if (!BuildCatalog(scratch.path / "catalog", cards)) {
    std::fprintf(stderr, "bench_many_doors: the catalog could not be built\n");
    return 1;
  }
  std::fprintf(stderr, "bench_many_doors: catalog of %d cards built in %.1f s\n", cards, Seconds(built));

  AnswerPromptly();
  const int cores = Cores();
  const Measured one = SearchesPerSecond(scratch.path, 1, seconds);
  const Measured many = SearchesPerSecond(scratch.path, doors, seconds);
  const Measured again = SearchesPerSecond(scratch.path, 1, seconds);  // the host's weather moves
  std::fprintf(stderr, "bench_many_doors: processor time per search %.1f ms alone (%.1f after), %.1f ms with %d doors\n",
               one.cpuPerSearch * 1000, again.cpuPerSearch * 1000, many.cpuPerSearch * 1000, doors);
  if (one.perSecond <= 0 || many.perSecond <= 0 || again.perSecond <= 0) {
    std::printf("bench many_doors_throughput_vs_one: failed (goal >= 0.8)\n");
    return 1;
  }
  const double alone = (one.perSecond + again.perSecond) / 2;
  std::fprintf(stderr, "bench_many_doors: 1 door %.2f searches/s (mean of the runs before and after), %d doors %.2f, %d cores\n",
               alone, doors, many.perSecond, cores);
  std::printf("bench many_doors_one_door_searches_per_second: %.2f (goal > 0)\n", alone);
  std::printf("bench many_doors_%d_doors_searches_per_second: %.2f (goal > 0)\n", doors, many.perSecond);
  std::printf("bench many_doors_throughput_vs_one: %.2f (goal >= 0.8: %d doors' searches per second against "
              "min(%d doors, %d cores) times one door's)\n",
              many.perSecond / (std::min(doors, cores) * alone), doors, doors, cores);
  if (one.ownPerSearch <= 0 || many.ownPerSearch <= 0 || again.ownPerSearch <= 0) {
    std::printf("bench many_doors_search_time_vs_one: failed (no scheduler times in /proc; goal >= 0.8)\n");
    return 1;
  }
  const double aloneOwn = (one.ownPerSearch + again.ownPerSearch) / 2;
  std::fprintf(stderr, "bench_many_doors: a search takes a door %.2f ms alone (%.2f, %.2f), %.2f ms among %d, "
               "not counting the run queue (%.0f%% of the doors' time among %d, %.0f%% alone)\n",
               aloneOwn * 1000, one.ownPerSearch * 1000, again.ownPerSearch * 1000, many.ownPerSearch * 1000, doors,
               many.queuedShare * 100, doors, (one.queuedShare + again.queuedShare) * 50);
  std::printf("bench many_doors_search_time_vs_one: %.2f (goal >= 0.8: a door's time per search alone against among "
              "%d doors, waits for a processor not counted)\n",
              aloneOwn / many.ownPerSearch, doors);
  return 0;
}
