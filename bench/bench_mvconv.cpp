// mvconv converting a generated file list of 100,000 lines (header lines of 40 categories, then
// their files) into the catalog, in cards per second, beside SQLite loading the same rows into a
// table with a unique index on the file name and an index on the category: once with one durable
// commit per row (WAL, full sync), as the engine commits every card, and once in one transaction,
// which mvconv --fast (one commit at the close) is measured against.
// MV_BENCH_MVCONV_LINES=N makes a shorter list for a quick look.
#include <sqlite3.h>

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

// `fast`: mvconv --fast, one commit at the close; the catalog is made anew either way.
double MvconvCardsPerSecond(const fs::path& dir, size_t rows, bool fast) {
  for (const char* f : {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02"}) fs::remove(dir / f);
  vpc::VpcConfig config;
  config.drives.push_back(vpc::DriveSpec{'C', dir.string(), false});
  config.screen.kind = vpc::ScreenSpec::Kind::Headless;
  vpc::VirtualPc pc(config, std::cerr);
  if (!pc.ok()) return 0;
  mv::CatalogTool tool(pc.machine(), pc.screen());
  tool.fastBuild = fast;
  tool.engine.SetCommitAtClose(fast);
  auto start = Clock::now();
  mv::launch::ToolResult r = mv::ConverterMain(tool);
  double seconds = Seconds(start);
  if (!r.failure.empty() || r.totals.cardsAdded != rows) {
    std::fprintf(stderr, "bench_mvconv: %s (%u cards of %zu)\n", r.failure.c_str(), r.totals.cardsAdded, rows);
    return 0;
  }
  return double(rows) / seconds;
}

double SqliteRowsPerSecond(const fs::path& dir, const std::vector<Row>& rows, bool oneTransaction) {
  fs::path path = dir / "bench.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 0;
  bool ok = Exec(db, "PRAGMA journal_mode=WAL") && Exec(db, "PRAGMA synchronous=FULL") &&
            Exec(db, "CREATE TABLE master (catagory TEXT, directory TEXT, filename TEXT, size TEXT, date TEXT, text TEXT)") &&
            Exec(db, "CREATE UNIQUE INDEX by_name ON master (filename)") &&
            Exec(db, "CREATE INDEX by_category ON master (catagory)");
  auto start = Clock::now();
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO master VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK;
  if (ok && oneTransaction) ok = Exec(db, "BEGIN");
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    const Row& r = rows[i];
    const std::string* texts[] = {&r.catagory, &r.directory, &r.filename, &r.size, &r.date, &r.text};
    for (int c = 0; c < 6; ++c) sqlite3_bind_text(insert, c + 1, texts[c]->c_str(), -1, SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (ok && oneTransaction) ok = Exec(db, "COMMIT");
  double seconds = Seconds(start);
  sqlite3_close(db);
  return ok ? double(rows.size()) / seconds : 0;
}

}  // namespace

int main() {
  double mvconv = 0, fast = 0, perRow = 0, oneTransaction = 0;
  {
    ScratchDir scratch("bench_mvconv");
    if (scratch.path.empty()) return 1;
    std::vector<Row> rows = MakeList(scratch.path / "allfiles.txt", ListLines());
    std::ifstream definition(fs::path(MV_SOURCE_DIR) / "data/vol-idx.xdf", std::ios::binary);
    std::ofstream(scratch.path / "vol-idx.xdf", std::ios::binary) << definition.rdbuf();
    mvconv = MvconvCardsPerSecond(scratch.path, rows.size(), false);
    fast = MvconvCardsPerSecond(scratch.path, rows.size(), true);
    perRow = SqliteRowsPerSecond(scratch.path, rows, false);
    oneTransaction = SqliteRowsPerSecond(scratch.path, rows, true);
  }
  if (mvconv == 0 || fast == 0 || perRow == 0 || oneTransaction == 0) {
    std::fprintf(stderr, "bench_mvconv: a run failed\n");
    return 1;
  }
  std::printf("bench mvconv_cards_per_second: %.0f (goal >= 500)\n", mvconv);
  std::printf("bench mvconv_vs_sqlite_commit_per_row: %.2f (goal >= 0.15)\n", mvconv / perRow);
  std::printf("bench mvconv_vs_sqlite_one_transaction: %.4f (goal >= 0.002)\n", mvconv / oneTransaction);
  std::printf("bench mvconv_fast_cards_per_second: %.0f (goal >= 500)\n", fast);
  std::printf("bench mvconv_fast_vs_sqlite_txn: %.2f (goal >= 0.33)\n", fast / oneTransaction);
  return 0;
}
