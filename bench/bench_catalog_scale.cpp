// The programs at scale: catalogs of 100,000 and 1,000,000 cards, each built once by the real
// mkxdf and `mvconv --fast` from a generated allfiles.txt, and the same rows in SQLite (indexes on
// file name and category) as the peer, in the same run.
// Figures, at each size:
//   - the real door on a pseudo-terminal, its standard input and output the caller's line as a
//     board with a local caller starts it: a file name lookup ("f", from
//     the name sent to the entry's last line) and a category listing's first page ("c", from the
//     category sent to the page prompt), against the sqlite3 shell running the same indexed query
//     (a program started, the database opened, the rows printed), the median of several;
//   - peak resident memory of the door and of mvconv (the children's own, from wait4);
//   - `cardfix --check` against the shell's PRAGMA integrity_check, in time and in memory;
// and each figure at 1M over the same figure at 100k.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/door_bench_rig.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLookups = 15;
const char* const kCategories[] = {"GAM", "UTL", "TXT", "GFX", "SND"};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_catalog_scale: %s\n", why.c_str());
  std::exit(1);
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Run {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
};

// `bench_catalog_scale --measure PROGRAM ARGS...`: runs the program, its output to /dev/null, and
// prints its peak memory. A child's peak counts what it held before its exec, which for a child
// of this benchmark would be the catalog lists: so the program runs as the child of this small
// process, started afresh.
int measure(char** argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv);
    _exit(127);
  }
  rusage use{};
  int status = 0;
  if (wait4(pid, &status, 0, &use) != pid) return 127;
  std::printf("%ld\n", use.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}

// Runs a program in `dir` through --measure: wall time, its own peak memory, exit status.
// Without `memory` it runs directly, so the time has no extra program start in it.
Run run(const fs::path& dir, const std::vector<std::string>& args, bool memory = true) {
  static const std::string self = fs::read_symlink("/proc/self/exe").string();
  int out[2];
  if (pipe(out) != 0) fail("no pipe");
  auto t = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>("--measure")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!memory) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execvp(argv[2], argv.data() + 2);
    } else {
      execv(argv[0], argv.data());
    }
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[64];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) fail("lost a child");
  Run r;
  r.seconds = since(t);
  r.peakKb = std::atol(text.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The peak memory of a running process of ours.
// The n names in a shuffled order, the category changing every 2000 lines.
std::vector<std::string> makeList(const fs::path& dir, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    names.push_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(1995));
  std::string text;
  text.reserve(size_t(n) * 48);
  for (int i = 0; i < n; ++i) {
    if (i % 2000 == 0) text += std::string("~! ") + kCategories[i / 2000 % 5] + " FILES\r\n";
    text += names[size_t(i)] + " " + std::to_string(100 + i % 900) + " 01/02/93 file number " + std::to_string(i) + "\r\n";
  }
  door_bench::WriteFile(dir / "allfiles.txt", text);
  return names;
}

void makeSqlite(const fs::path& db, const std::vector<std::string>& names) {
  sqlite3* h = nullptr;
  if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) fail("sqlite open");
  sqlite3_exec(h, "CREATE TABLE cards(filename TEXT, size TEXT, date TEXT, text TEXT, catagory TEXT);"
                  "BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(h, "INSERT INTO cards VALUES(?,?,'01/02/93',?,?)", -1, &ins, nullptr);
  for (size_t i = 0; i < names.size(); ++i) {
    std::string size = std::to_string(100 + i % 900), text = "file number " + std::to_string(i);
    sqlite3_bind_text(ins, 1, names[i].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, size.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, kCategories[i / 2000 % 5], -1, SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  if (sqlite3_exec(h, "COMMIT; CREATE INDEX by_name ON cards(filename); CREATE INDEX by_category ON cards(catagory);",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    fail("sqlite build");
  sqlite3_close(h);
}

// What the caller has seen, and where the last wait left off.
struct Caller {
  int fd = -1;
  std::string seen;
  size_t from = 0;
  void until(const std::string& text) {
    auto end = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      size_t at = seen.find(text, from);
      if (at != std::string::npos) {
        from = at + text.size();
        return;
      }
      if (Clock::now() > end) fail("the door did not send \"" + text + "\"");
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[8192];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) fail("the door hung up");
      seen.append(buf, size_t(n));
    }
  }
  void send(const std::string& text) {
    if (write(fd, text.data(), text.size()) != ssize_t(text.size())) fail("the caller's keys did not reach the door");
  }
};

// The door in `dir` on a fresh pseudo-terminal of 80 by 25, the terminal its controlling one and
// its standard input and output; its standard error goes nowhere. The caller's end in `caller`.
pid_t startDoorOnTerminal(const std::string& door, const fs::path& dir, int& caller) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int terminal = -1;
  if (openpty(&caller, &terminal, nullptr, nullptr, &size) != 0) fail("no pseudo-terminal");
  pid_t pid = fork();
  if (pid == 0) {
    close(caller);
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(terminal, 0);
    dup2(terminal, 1);
    dup2(null, 2);
    if (terminal > 2) close(terminal);
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    execl(door.c_str(), "marvoth", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(terminal);
  return pid;
}

struct Figures {
  double lookup = 0, sqliteLookup = 0, page = 0, sqlitePage = 0;
  long doorKb = 0, mvconvKb = 0, checkKb = 0, sqliteCheckKb = 0;
  double check = 0, sqliteCheck = 0;
};

Figures measure(const fs::path& bin, int cards) {
  fs::path dir = fs::temp_directory_path() / ("bench_catalog_scale." + std::to_string(getpid()) + "." + std::to_string(cards));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Figures f;
  std::vector<std::string> names = makeList(dir, cards);
  if (run(dir, {(bin / "mkxdf").string(), "--screen=headless", "--file=VOL-IDX.XDF", "--key=filename,X01,12,unique",
                "--key=catagory,X02,3"})
          .status != 0)
    fail("mkxdf failed");
  Run built = run(dir, {(bin / "mvconv").string(), "--fast", "--screen=headless"});
  if (built.status != 0) fail("mvconv --fast failed");
  f.mvconvKb = built.peakKb;
  std::fprintf(stderr, "  %d cards: mvconv --fast %.1f s\n", cards, built.seconds);
  makeSqlite(dir / "peer.db", names);
  door_bench::WriteDoorFiles(dir);

  // The door on a terminal of its own, with us as the caller at its other end.
  Caller caller;
  const pid_t pid = startDoorOnTerminal((bin / "marvoth").string(), dir, caller.fd);
  caller.until("Type Any Key to continue.");
  caller.send(" ");
  caller.until("Minutes Left.");

  std::mt19937 rng(7);
  std::vector<double> lookups, peers, pages, peerPages;
  for (int i = 0; i < kLookups; ++i) {
    const std::string& name = names[rng() % names.size()];
    caller.send("f");
    caller.until("Enter File Name:");
    auto t = Clock::now();
    caller.send(name + "\r");
    caller.until("Remarks: ");
    caller.until("\n");
    lookups.push_back(since(t));
    caller.until("Type Any Key to continue.");
    peers.push_back(run(dir, {"sqlite3", "peer.db", "SELECT * FROM cards WHERE filename = '" + name + "';"}, false).seconds);
  }
  for (int i = 0; i < kLookups; ++i) {
    const char* category = kCategories[i % 5];
    caller.send("c");
    caller.until("Enter Catagory Number.>_");
    auto t = Clock::now();
    caller.send(std::string(category) + "\r");
    caller.until("[C]ontinue [M]ark [ESC] abort>_");
    pages.push_back(since(t));
    caller.send("\x1b");
    caller.until("Minutes Left.");
    peerPages.push_back(run(dir, {"sqlite3", "peer.db",
                                  std::string("SELECT * FROM cards WHERE catagory = '") + category + "' ORDER BY rowid LIMIT 20;"},
                                 false)
                            .seconds);
  }
  f.doorKb = door_bench::PeakRssKb(pid);  // its own: read before it goes, as a child it counts ours too
  caller.send("r");
  caller.until("goodbye.txt screen");
  int status = 0;
  waitpid(pid, &status, 0);
  close(caller.fd);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the door did not exit with status 0");
  f.lookup = median(lookups);
  f.sqliteLookup = median(peers);
  f.page = median(pages);
  f.sqlitePage = median(peerPages);

  Run check = run(dir, {(bin / "cardfix").string(), "--screen=headless", "--check", "--file=VOL-IDX.CRD",
                        "--index=VOL-IDX.XDF"});
  if (check.status != 0) fail("cardfix --check found the catalog damaged (status " + std::to_string(check.status) + ")");
  Run peerCheck = run(dir, {"sqlite3", "peer.db", "PRAGMA integrity_check;"});
  f.check = check.seconds;
  f.checkKb = check.peakKb;
  f.sqliteCheck = peerCheck.seconds;
  f.sqliteCheckKb = peerCheck.peakKb;
  fs::remove_all(dir);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--measure") return measure(argv + 2);
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "programs";
  if (!fs::exists(bin / "marvoth")) fail("no programs beside the benchmark");
  const Figures small = measure(bin, 100000), large = measure(bin, 1000000);

  std::printf("bench door_lookup_1m_vs_sqlite: %.2f (goal <= 3)\n", large.lookup / large.sqliteLookup);
  std::printf("bench door_category_page_1m_vs_sqlite: %.2f (goal <= 3)\n", large.page / large.sqlitePage);
  std::printf("bench door_peak_rss_1m_kb: %ld (goal < 24576)\n", large.doorKb);
  std::printf("bench mvconv_peak_rss_1m_kb: %ld (goal < 32768)\n", large.mvconvKb);
  std::printf("bench cardfix_check_1m_vs_sqlite: %.2f (goal <= 2)\n", large.check / large.sqliteCheck);
  std::printf("bench cardfix_check_peak_rss_1m_kb: %ld (goal < 65536)\n", large.checkKb);
  std::printf("bench door_lookup_growth_100k_1m: %.2f (goal <= 12)\n", large.lookup / small.lookup);
  std::printf("bench door_category_page_growth_100k_1m: %.2f (goal <= 12)\n", large.page / small.page);
  std::printf("bench door_peak_rss_growth_100k_1m: %.2f (goal <= 12)\n", double(large.doorKb) / double(small.doorKb));
  std::printf("bench mvconv_peak_rss_growth_100k_1m: %.2f (goal <= 12)\n", double(large.mvconvKb) / double(small.mvconvKb));
  std::printf("bench cardfix_check_growth_100k_1m: %.2f (goal <= 12)\n", large.check / small.check);
  std::fflush(stdout);
  for (const auto& [n, f] : {std::pair{"100k", small}, std::pair{"1M", large}})
    std::fprintf(stderr,
                 "  %s: lookup %.2f ms (sqlite3 %.2f), first page %.2f ms (sqlite3 %.2f), door %ld KB, mvconv %ld KB, "
                 "cardfix --check %.2f s %ld KB (integrity_check %.2f s %ld KB)\n",
                 n, f.lookup * 1e3, f.sqliteLookup * 1e3, f.page * 1e3, f.sqlitePage * 1e3, f.doorKb, f.mvconvKb,
                 f.check, f.checkKb, f.sqliteCheck, f.sqliteCheckKb);
  return 0;
}
