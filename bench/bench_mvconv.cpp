// mvconv converting a generated file list of 100,000 lines (header lines of 40 categories, then
// their files) into the catalog, in cards per second, beside SQLite loading the same rows into a
// table with a unique index on the file name and an index on the category: once with one durable
// commit per row (WAL, full sync), as the engine commits every card, and once in one transaction.
// Both are bound by the disk's syncs, and a shared machine's disk changes speed over minutes, so
// the SQLite rows with a commit each are put in between mvconv's lines (one after each card mvconv
// adds, timed apart): both meet the same disk.
// mvconv --fast (one commit at the close) runs last, over a fresh catalog, against the load in one
// transaction. Both of those take a fraction of a second and the disk's speed swings between
// runs, so they take turns several times (a fresh table, then a fresh catalog) and the medians
// are compared.
// MV_BENCH_MVCONV_LINES=N makes a shorter list for a quick look.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/catalog_bench_rig.h"
#include "platform/config/virtual_pc.h"
#include "tools/fill/catalog_tool.h"
#include "tools/mvconv/converter.h"

namespace {

using namespace mv::bench;

struct Row {
  std::string catagory, directory, filename, size, date, text;
};

size_t ListLines() {
  const char* env = std::getenv("MV_BENCH_MVCONV_LINES");
  long n = env ? std::atol(env) : 0;
  return n > 0 ? size_t(n) : 100000;
}

// Lines of the list, header lines included; the rows of its file lines.
std::vector<Row> MakeList(const fs::path& path, size_t lines) {
  static const char* kCategories[] = {"UTL", "GAM", "DOC", "GFX", "SND", "BBS", "COM", "PRG", "EDU", "WIN",
                                      "DSK", "ARC", "VIR", "NET", "FNT", "BUS", "HAM", "MED", "REL", "SCI",
                                      "MAT", "ART", "MUS", "DTP", "DBS", "SPR", "CAD", "LAN", "OS2", "TXT",
                                      "HUM", "SPT", "AST", "GEN", "MIS", "DEV", "PAS", "CPP", "ASM", "BAS"};
  static const char* kStems[] = {"PKZ", "ARJ", "DOOM", "WOLF", "QEDIT", "TELIX", "SCAN", "GIF", "MOD", "BBS",
                                 "UTIL", "DISK", "FONT", "CHESS", "TETRIS", "PACMAN", "VGA", "MIDI", "TREK", "ASM"};
  static const char* kExtensions[] = {"ZIP", "ZIP", "ARJ", "LZH", "EXE", "TXT"};
  static const char* kWords[] = {"utility", "game", "shareware", "version", "for", "DOS", "with", "source",
                                 "registered", "fast", "small", "editor", "viewer", "player", "the", "best"};
  std::mt19937 rng(1995);
  std::ofstream out(path, std::ios::binary);
  std::vector<Row> rows;
  const size_t perCategory = lines / std::size(kCategories) + 1;
  size_t written = 0, serial = 0;
  for (size_t c = 0; written < lines; c = (c + 1) % std::size(kCategories)) {
    std::string category = kCategories[c];
    out << "~! " << category << " " << category << "FILES\r\n";
    ++written;
    for (size_t i = 1; i < perCategory && written < lines; ++i, ++written) {
      Row r;
      std::string stem = kStems[rng() % std::size(kStems)];
      std::string number = std::to_string(serial++);
      r.filename = stem.substr(0, 8 - std::min<size_t>(number.size(), 5)) + number.substr(0, 5) + "." +
                   kExtensions[rng() % std::size(kExtensions)];
      r.size = std::to_string(1000 + rng() % 2000000);
      r.date = "0" + std::to_string(1 + rng() % 9) + "/1" + std::to_string(rng() % 10) + "/9" + std::to_string(rng() % 6);
      for (int w = 0; w < 6; ++w) r.text += std::string(w ? " " : "") + kWords[rng() % std::size(kWords)];
      r.catagory = category;
      r.directory = "\\" + category + "FILES";
      std::string line = r.filename + " " + r.size + " " + r.date;
      line.resize(31, ' ');
      out << line << r.text << "\r\n";
      rows.push_back(r);
    }
  }
  return rows;
}

// A SQLite table as the peer keeps the rows.
class SqlitePeer {
 public:
  explicit SqlitePeer(const fs::path& dir) : path_(dir / "bench.sqlite") {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_.string() + suffix);
    ok_ = sqlite3_open(path_.c_str(), &db_) == SQLITE_OK && Exec(db_, "PRAGMA journal_mode=WAL") &&
          Exec(db_, "PRAGMA synchronous=FULL") &&
          Exec(db_, "CREATE TABLE master (catagory TEXT, directory TEXT, filename TEXT, size TEXT, date TEXT, text TEXT)") &&
          Exec(db_, "CREATE UNIQUE INDEX by_name ON master (filename)") &&
          Exec(db_, "CREATE INDEX by_category ON master (catagory)") &&
          sqlite3_prepare_v2(db_, "INSERT INTO master VALUES (?, ?, ?, ?, ?, ?)", -1, &insert_, nullptr) == SQLITE_OK;
  }
  ~SqlitePeer() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }
  bool ok() const { return ok_; }
  bool Run(const char* sql) { return ok_ = ok_ && Exec(db_, sql); }
  // Outside a transaction, a durable commit of its own.
  bool Insert(const Row& r) {
    const std::string* texts[] = {&r.catagory, &r.directory, &r.filename, &r.size, &r.date, &r.text};
    for (int c = 0; c < 6; ++c) sqlite3_bind_text(insert_, c + 1, texts[c]->c_str(), -1, SQLITE_STATIC);
    ok_ = ok_ && sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    return ok_;
  }

 private:
  fs::path path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  bool ok_ = false;
};

// After each card mvconv adds, the same row into SQLite with its own commit, timed apart.
struct Interleaved : mv::launch::ToolProgress {
  Interleaved(SqlitePeer& peer, const std::vector<Row>& rows) : peer(peer), rows(rows) {}
  void update(const mv::launch::ToolCounts& counts) override {
    while (inserted < counts.cardsAdded && inserted < rows.size()) {
      auto start = Clock::now();
      peer.Insert(rows[inserted++]);
      sqliteSeconds += Seconds(start);
    }
  }
  SqlitePeer& peer;
  const std::vector<Row>& rows;
  size_t inserted = 0;
  double sqliteSeconds = 0;
};

struct Figures {
  double mvconv = 0, perRow = 0, oneTransaction = 0, fast = 0;
};

// mvconv --fast over a fresh catalog; 0 when it did not add every card.
double FastCardsPerSecond(const fs::path& dir, size_t rows) {
  for (const char* f : {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02"}) fs::remove(dir / f);
  vpc::VpcConfig config;
  config.drives.push_back(vpc::DriveSpec{'C', dir.string(), false});
  config.screen.kind = vpc::ScreenSpec::Kind::Headless;
  vpc::VirtualPc pc(config, std::cerr);
  if (!pc.ok()) return 0;
  mv::CatalogTool tool(pc.machine(), pc.screen());
  tool.fastBuild = true;
  tool.engine.SetCommitAtClose(true);
  auto start = Clock::now();
  mv::launch::ToolResult r = mv::ConverterMain(tool);
  double seconds = Seconds(start);
  return r.failure.empty() && r.totals.cardsAdded == rows ? double(rows) / seconds : 0;
}

// SQLite loading the rows into a fresh table in one transaction; 0 when it failed.
double OneTransactionRowsPerSecond(const fs::path& dir, const std::vector<Row>& rows) {
  SqlitePeer once(dir);
  auto start = Clock::now();
  bool ok = once.Run("BEGIN");
  for (size_t i = 0; ok && i < rows.size(); ++i) ok = once.Insert(rows[i]);
  ok = ok && once.Run("COMMIT");
  return ok ? double(rows.size()) / Seconds(start) : 0;
}

constexpr int kTurns = 5;

// The middle figure; 0 when any turn failed.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.front() == 0 ? 0 : v[v.size() / 2];
}

Figures Run(const fs::path& dir, const std::vector<Row>& rows) {
  Figures f;
  vpc::VpcConfig config;
  config.drives.push_back(vpc::DriveSpec{'C', dir.string(), false});
  config.screen.kind = vpc::ScreenSpec::Kind::Headless;
  vpc::VirtualPc pc(config, std::cerr);
  SqlitePeer perRow(dir);
  if (!pc.ok() || !perRow.ok()) return f;
  Interleaved peer(perRow, rows);
  mv::CatalogTool tool(pc.machine(), pc.screen(), &peer);
  auto start = Clock::now();
  mv::launch::ToolResult r = mv::ConverterMain(tool);
  double seconds = Seconds(start) - peer.sqliteSeconds;
  if (!r.failure.empty() || r.totals.cardsAdded != rows.size() || peer.inserted != rows.size() || !perRow.ok()) {
    std::fprintf(stderr, "bench_mvconv: %s (%u cards of %zu)\n", r.failure.c_str(), r.totals.cardsAdded, rows.size());
    return f;
  }
  f.mvconv = double(rows.size()) / seconds;
  f.perRow = double(rows.size()) / peer.sqliteSeconds;

  std::vector<double> once, fast;
  for (int turn = 0; turn < kTurns; ++turn) {
    once.push_back(OneTransactionRowsPerSecond(dir, rows));
    fast.push_back(FastCardsPerSecond(dir, rows.size()));
  }
  for (size_t turn = 0; turn < once.size(); ++turn)
    std::fprintf(stderr, "bench_mvconv: turn %zu: one transaction %.0f rows/s, fast %.0f cards/s\n", turn + 1, once[turn],
                 fast[turn]);
  f.oneTransaction = Median(once);
  f.fast = Median(fast);
  return f;
}

}  // namespace

int main() {
  Figures f;
  {
    ScratchDir scratch("bench_mvconv");
    if (scratch.path.empty()) return 1;
    std::vector<Row> rows = MakeList(scratch.path / "allfiles.txt", ListLines());
    std::ifstream definition(fs::path(MV_SOURCE_DIR) / "data/vol-idx.xdf", std::ios::binary);
    std::ofstream(scratch.path / "vol-idx.xdf", std::ios::binary) << definition.rdbuf();
    f = Run(scratch.path, rows);
  }
  if (f.mvconv == 0 || f.perRow == 0 || f.oneTransaction == 0 || f.fast == 0) {
    std::fprintf(stderr, "bench_mvconv: a run failed\n");
    return 1;
  }
  std::printf("bench mvconv_cards_per_second: %.0f (goal >= 500)\n", f.mvconv);
  std::printf("bench mvconv_vs_sqlite_commit_per_row: %.2f (goal >= 0.15)\n", f.mvconv / f.perRow);
  std::printf("bench mvconv_vs_sqlite_one_transaction: %.4f (goal >= 0.002)\n", f.mvconv / f.oneTransaction);
  std::printf("bench mvconv_fast_cards_per_second: %.0f (goal >= 500)\n", f.fast);
  std::printf("bench mvconv_fast_vs_sqlite_txn: %.2f (goal >= 0.5)\n", f.fast / f.oneTransaction);
  return 0;
}
