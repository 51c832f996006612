// The door's text search with a caller connected (the loopback line, no transmit pacing) over a
// 100,000-card catalog, for a word no description holds, against `grep -F -i -c WORD` over the same
// descriptions in a file, in the same run. Also the file name lookup: open the catalog, find one
// name, show the entry, close, as the caller's "f" does.
//
// The peer does the work the search does: each line of its file is one card's description, blank
// filled to the length of a card's record, so grep reads as many bytes as the search's records
// take and looks at the same texts. It runs in the C locale, which folds A-Z and a-z only, as the
// search does (a UTF-8 locale makes grep slower). Both files were just written, so both sides
// read from the page cache.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/catalog_bench_rig.h"
#include "door/door.h"
#include "door/search/searches.h"
#include "line/clock/countdown_timers.h"
#include "line/serial/serial_calls.h"
#include "platform/host/loopback_modem.h"
#include "platform/pic/pic8259.h"
#include "platform/screen/screen.h"
#include "platform/screen/test_backend.h"
#include "platform/tick/tick.h"
#include "platform/uart/uart8250.h"

extern char** environ;

namespace {

using namespace mv::bench;
int kCards = 100000;
constexpr int kLookups = 200;
constexpr const char* kMissingWord = "NOSUCHWORD";
constexpr uint64_t kAnswerMicros = 100000;

struct Entry {
  std::string filename, size, text, catagory;
};

std::vector<Entry> MakeCatalog() {
  static const char* kWords[] = {"utility", "game", "shareware", "version", "for", "DOS", "with", "source",
                                 "registered", "fast", "small", "editor", "viewer", "player", "the", "best",
                                 "archive", "modem", "terminal", "graphics", "sound", "disk", "menu", "door"};
  std::mt19937 rng(1995);
  std::vector<Entry> out;
  for (int n = 0; n < kCards; ++n) {
    Entry e;
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", n);
    e.filename = name;
    e.size = std::to_string(1000 + rng() % 2000000);
    while (e.text.size() < 30) e.text += std::string(e.text.empty() ? "" : " ") + kWords[rng() % std::size(kWords)];
    e.catagory = std::to_string(10 + n / 2500);
    out.push_back(e);
  }
  return out;
}

// The caller: types the search text at its prompt, notes the wall time when the door has taken
// it and when the page prompt comes, and answers that prompt with ESC.
class TimingCaller : public vpc::LoopbackModem {
 public:
  Clock::time_point listingStart, listingEnd;
  bool promptSeen = false;
  // The machine's counters at the listing's start and end, when `machine` is set.
  const vpc::Machine* machine = nullptr;
  vpc::IdleStats statsAtStart, statsAtEnd;

  void setAnswer(const std::string& text) {
    answer_ = text + "\r";
    processing_ = "Processing " + text + "\r";
    promptSeen = answered_ = started_ = false;
  }

  // Cheap for the bytes of the listing: only a CR or the prompt's last character is looked at,
  // and a CR only until the listing has started (the progress marks are each followed by one).
  void transmitByte(uint8_t b) override {
    vpc::LoopbackModem::transmitByte(b);
    tail_.push_back(char(b));
    if (tail_.size() > 256) tail_.erase(0, tail_.size() - 64);
    if (b == '\r') {
      if (started_) return;
      // After the line input's flush of what was typed before it.
      if (!answered_ && tail_.ends_with("zzz)\r")) {
        injectAt(now_ + kAnswerMicros, answer_);
        answered_ = true;
      } else if (answered_ && tail_.ends_with(processing_)) {
        listingStart = Clock::now();
        if (machine) statsAtStart = machine->stats();
        started_ = true;
      }
    } else if (b == '_' && tail_.ends_with(mv::kPagePrompt)) {
      listingEnd = Clock::now();
      if (machine) statsAtEnd = machine->stats();
      promptSeen = true;
      injectAt(now_ + kAnswerMicros, "\x1B");
    }
  }
  void update(uint64_t now) override {
    now_ = now;
    vpc::LoopbackModem::update(now);
  }

 private:
  std::string answer_, processing_, tail_;
  bool answered_ = false, started_ = false;
  uint64_t now_ = 0;
};

// The door's machine: host clock, DOS with C: at the scratch directory, COM1 on the caller.
struct DoorPc {
  explicit DoorPc(const fs::path& dir) : dos(machine, CatalogPc::DriveC(dir)) { com1.attachLine(&caller); }
  ~DoorPc() {
    door.reset();
    com1.attachLine(nullptr);
  }
  mv::Door& start() {
    door = std::make_unique<mv::Door>(machine, dos, screen);
    mv::Door& d = *door;
    d.screen.SetGraphicsMode();
    d.session.port = 1;
    d.session.cdDrive = "D";
    d.session.transferRate = 960;
    mv::InstallTimers(d.timers);
    mv::SetTimer(d.timers, mv::kTimeLeftTimer, 65000);
    mv::SetTimer(d.timers, mv::kInactivityTimer, mv::kInactivityTicks);
    mv::InstallSerialDriver(d.serial);
    mv::InitPort(machine, 1, 10, 0, 8, 1);
    return d;
  }

  vpc::HostClock clock;
  vpc::Machine machine{clock};
  vpc::PicPair pic{machine};
  vpc::TickGenerator tick{machine, pic};
  vpc::Dos dos;
  vpc::Screen screen{machine, std::make_unique<vpc::TestScreenBackend>()};
  TimingCaller caller;
  vpc::Uart8250 com1{machine, pic, 0x3F8, 4};
  std::unique_ptr<mv::Door> door;
};

bool BuildCatalog(mv::Door& d, const fs::path& dir, const std::vector<Entry>& catalog) {
  mv::IndexDefinition definition;
  definition.keys = {mv::KeyDefinition{mv::kKeyUnique, "X01", "filename", 12},
                     mv::KeyDefinition{0, "X02", "catagory", 3}};
  std::vector<uint8_t> bytes = definition.Encode();
  std::ofstream(dir / "vol-idx.xdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  mv::CardFile file;
  mv::CardLayout master = mv::CardLayout::Build(mv::kMasterCard);
  mv::IndexStatus status;
  d.engine.OPEN_INDEXED_CARDFILE(mv::kOpenOrCreate, file, "vol-idx.crd", "vol-idx.xdf", master, status);
  if (status != mv::IndexStatus::kDone) return false;
  std::string message;
  for (const Entry& e : catalog) {
    FillMaster(master, e.filename, e.size, "01-02-95", e.text, e.catagory, "\\FILES");
    d.engine.RMS_ADD_ITEM(file, status, message);
    if (status != mv::IndexStatus::kDone) return false;
  }
  d.engine.RMS_CLOSE_CARDFILE(file, status);
  return status == mv::IndexStatus::kDone;
}

// Wall seconds of one grep run over the descriptions, the program's start included.
double GrepSeconds(const fs::path& descriptions) {
  static char locale[] = "LC_ALL=C";
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("LC_ALL=")) env.push_back(*e);
  env.push_back(locale);
  env.push_back(nullptr);
  std::string word = kMissingWord, file = descriptions.string();
  char* argv[] = {const_cast<char*>("grep"), const_cast<char*>("-F"), const_cast<char*>("-i"),
                  const_cast<char*>("-c"), word.data(), file.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "grep", &actions, nullptr, argv, env.data()) != 0) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  double s = Seconds(start);
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // A smaller catalog for a quick look, more rounds for a profile: bench_door_search CARDS ROUNDS.
  if (argc > 1) kCards = std::max(1, std::atoi(argv[1]));
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  // Every add commits its index files: on a memory file system when there is one, so the build
  // does not wait for a disk.
  if (fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  ScratchDir scratch("bench_door_search");
  if (scratch.path.empty()) return 1;
  std::vector<Entry> catalog = MakeCatalog();
  {
    const size_t recordSize = mv::CardLayout::Build(mv::kMasterCard).Record().size();
    std::ofstream out(scratch.path / "descriptions.txt", std::ios::binary);
    for (const Entry& e : catalog) out << e.text << std::string(recordSize - 1 - std::min(e.text.size(), recordSize - 1), ' ') << "\n";
  }

  DoorPc pc(scratch.path);
  mv::Door& d = pc.start();
  auto built = Clock::now();
  if (!BuildCatalog(d, scratch.path, catalog)) {
    std::fprintf(stderr, "bench_door_search: the catalog could not be built\n");
    return 1;
  }
  std::fprintf(stderr, "bench_door_search: catalog of %d cards built in %.1f s\n", kCards, Seconds(built));

  // The rounds take turns, a search then a grep, so that both sides see the same host weather,
  // and the ratio is the best round of each. On a busy host a pair's own ratio is no steadier: a
  // burst often hits one side of a pair only, and the pairs' median swung from 1.1 to 1.8 in runs
  // where the best of each stayed within 1.06-1.44. The pairs' spread is shown for a look.
  double search = 1e9;
  std::vector<double> pairRatios;
  double bestGrep = 1e9;
  pc.caller.machine = &d.machine;
  uint64_t points = 0, interrupts = 0, sleeps = 0;
  for (int round = 0; round < rounds; ++round) {
    pc.caller.setAnswer(kMissingWord);
    d.session.state = mv::kStateStart;
    mv::TextSearch(d);
    if (!pc.caller.promptSeen) {
      std::fprintf(stderr, "bench_door_search: the text search did not reach its page prompt\n");
      return 1;
    }
    const double pass = std::chrono::duration<double>(pc.caller.listingEnd - pc.caller.listingStart).count();
    search = std::min(search, pass);
    points += pc.caller.statsAtEnd.deliveryPoints - pc.caller.statsAtStart.deliveryPoints;
    interrupts += pc.caller.statsAtEnd.interrupts - pc.caller.statsAtStart.interrupts;
    sleeps += pc.caller.statsAtEnd.sleeps - pc.caller.statsAtStart.sleeps;
    double g = GrepSeconds(scratch.path / "descriptions.txt");
    if (g > 0) pairRatios.push_back(pass / g);
    if (g > 0) bestGrep = std::min(bestGrep, g);
  }
  if (pairRatios.empty()) {
    std::fprintf(stderr, "bench_door_search: grep could not be run\n");
    return 1;
  }
  std::sort(pairRatios.begin(), pairRatios.end());
  const size_t half = pairRatios.size() / 2;
  const double median = pairRatios.size() % 2 ? pairRatios[half] : (pairRatios[half - 1] + pairRatios[half]) / 2;
  const double ratio = search / bestGrep;

  const double scanned = double(kCards) * rounds;

  // File name lookups of names spread over the catalog.
  std::mt19937 rng(7);
  auto start = Clock::now();
  d.session.lookupMode = mv::kLookupShow;
  for (int n = 0; n < kLookups; ++n) {
    d.session.state = mv::kStateStart;
    d.session.keyText = catalog[rng() % catalog.size()].filename;
    mv::FileNameLookup(d);
  }
  double lookup = Seconds(start) / kLookups;

  std::printf("bench door_text_search_cards_per_second: %.0f (goal >= 100000)\n", kCards / search);
  std::printf("bench door_text_search_vs_grep: %.2f (goal < 1.2)\n", ratio);
  std::fprintf(stderr, "  search/grep pairs: lowest %.2f, median %.2f, highest %.2f over %zu rounds\n",
               pairRatios.front(), median, pairRatios.back(), pairRatios.size());
  std::fprintf(stderr, "  text search: %.1f delivery points, %.3f interrupts per card, %.1f sleeps per pass\n",
               double(points) / scanned,
               double(interrupts) / scanned, double(sleeps) / rounds);
  std::printf("bench door_file_lookup_ms: %.2f (goal < 50)\n", lookup * 1000);
  return 0;
}
