// The catalog's two bulk jobs on the card file store, beside the same work on SQLite: building a
// file of 100,000 "master" cards (adds at the end, then close) and scanning it card by card
// (move to the next card, read it) to the end. Figures are cards per second and the ratio of the
// store's rate to SQLite's (insert the rows in one transaction; select them all in rowid order).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/catalog_bench_rig.h"
#include "cards/card_store.h"

namespace {

using namespace mv::bench;
constexpr int kCards = 100000;
// Each figure keeps its best value over these rounds, so a store's build and scan rates may come
// from different rounds.
constexpr int kRounds = 3;

// Each array leaves room for the longest text MakeFields prints plus its NUL; "F0099999.ZIP", for
// example, takes 13 of the 16 bytes.
struct CardFields {
  char filename[16], size[16], date[16], text[64], catagory[8], directory[24];
};

// Every field depends on i alone, so the store and SQLite get identical cards in every round. Card
// 99999 becomes F0099999.ZIP, size 10999, date 04-12-99, category 199, directory \DIR499\.
void MakeFields(int i, CardFields& f) {
  std::snprintf(f.filename, sizeof f.filename, "F%07d.ZIP", i);
  // The remainders are taken before the addition, so sizes run from 1000 to 90999.
  std::snprintf(f.size, sizeof f.size, "%d", 1000 + i % 90000 % 1000000);
  std::snprintf(f.date, sizeof f.date, "%02d-%02d-9%d", 1 + i % 12, 1 + i % 28, i % 10);
  std::snprintf(f.text, sizeof f.text, "Description of file %d in the catalog", i % 1000000);
  std::snprintf(f.catagory, sizeof f.catagory, "%03d", i % 200);
  std::snprintf(f.directory, sizeof f.directory, "\\DIR%03d\\", i % 500);
}

// A rate left at 0 marks a failed run, which is how main recognizes it.
struct Rates {
  double build = 0, scan = 0;
};

// Cards per second through the store on a virtual PC whose C: is `dir`; 0 when something failed.
Rates CardStoreRun(const fs::path& dir) {
  CatalogPc pc(dir);
  mv::CardStore store(pc.machine);
  // This one layout serves both phases: FillMaster writes the record that AddCard stores, and
  // ReadCard puts each card back into it.
  mv::CardLayout master = mv::CardLayout::Build(mv::kMasterCard);
  Rates rates;
  {
    mv::CardFile file;
    // The clock covers the open and the close as well as the adds, so work put off until the close
    // still counts.
    auto start = Clock::now();
    if (store.OpenCardFile(file, "C:\\VOL-IDX.CRD", master, mv::kCreateReplacing) != mv::OpenStatus::kDone) return {};
    CardFields f;
    for (int i = 0; i < kCards; ++i) {
      MakeFields(i, f);
      FillMaster(master, f.filename, f.size, f.date, f.text, f.catagory, f.directory);
      store.MoveToCard(file, mv::kMoveAfterLast);
      if (store.AddCard(file) != mv::CardStatus::kDone) return {};
    }
    if (store.CloseCardFile(file) != mv::CloseStatus::kDone) return {};
    rates.build = kCards / Seconds(start);
  }
  {
    mv::CardFile file;
    auto start = Clock::now();
    // The scan opens the file that the block above built and closed, so the two blocks cannot
    // change places.
    if (store.OpenCardFile(file, "C:\\VOL-IDX.CRD", master, mv::kOpenExisting) != mv::OpenStatus::kDone) return {};
    int read = 0;
    unsigned sum = 0;
    // Reading comes before the first move, so card one is not skipped. The loop stops at any
    // status but kDone, and the count check after the close tells a full scan from one cut short.
    for (; store.ReadCard(file) == mv::CardStatus::kDone; store.MoveToCard(file, mv::kMoveNext)) {
      for (uint8_t b : master.Record()) sum += b;
      ++read;
    }
    if (store.CloseCardFile(file) != mv::CloseStatus::kDone || read != kCards || sum == 0) return {};
    rates.scan = kCards / Seconds(start);
  }
  return rates;
}

// The same on SQLite, in a file in `dir`.
Rates SqliteRun(const fs::path& dir) {
  fs::path path = dir / "bench.sqlite";
  // Rounds share one directory, and CREATE TABLE would fail on the table left by the round before.
  fs::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return {};
  Rates rates;
  auto exec = [&](const char* sql) { return Exec(db, sql); };
  bool ok = exec(
      "CREATE TABLE master (filename TEXT, size TEXT, date TEXT, text TEXT, catagory TEXT, "
      "filename_IDX INTEGER, catagory_IDX INTEGER, directory TEXT)");
  {
    auto start = Clock::now();
    sqlite3_stmt* insert = nullptr;
    // BEGIN holds all inserts in one transaction; without it SQLite would commit every row by
    // itself.
    ok = ok && exec("BEGIN") &&
         sqlite3_prepare_v2(db, "INSERT INTO master VALUES (?, ?, ?, ?, ?, 0, 0, ?)", -1, &insert, nullptr) == SQLITE_OK;
    CardFields f;
    for (int i = 0; ok && i < kCards; ++i) {
      MakeFields(i, f);
      const char* texts[] = {f.filename, f.size, f.date, f.text, f.catagory, f.directory};
      // SQLITE_STATIC makes SQLite keep the pointers without copying, so f must not change until
      // the step is done. Parameters count from 1, hence c + 1.
      for (int c = 0; c < 6; ++c) sqlite3_bind_text(insert, c + 1, texts[c], -1, SQLITE_STATIC);
      ok = sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && exec("COMMIT");
    rates.build = kCards / Seconds(start);
  }
  {
    auto start = Clock::now();
    sqlite3_stmt* select = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "SELECT * FROM master ORDER BY rowid", -1, &select, nullptr) == SQLITE_OK;
    int read = 0;
    unsigned sum = 0;
    while (ok && sqlite3_step(select) == SQLITE_ROW) {
      for (int c = 0; c < 8; ++c) {
        // The text call comes before the byte count because it converts the two integer columns to
        // text, and the length must be that of the converted form.
        const unsigned char* text = sqlite3_column_text(select, c);
        for (int n = sqlite3_column_bytes(select, c); n > 0; --n) sum += *text++;
      }
      ++read;
    }
    sqlite3_finalize(select);
    ok = ok && read == kCards && sum != 0;
    rates.scan = kCards / Seconds(start);
  }
  sqlite3_close(db);
  // Rates are computed even after a failure, so they are dropped here in favor of zeros.
  return ok ? rates : Rates{};
}

}  // namespace

int main() {
  Rates store, sqlite;
  {
    ScratchDir scratch("bench_cards");
    if (scratch.path.empty()) return 1;
    for (int i = 0; i < kRounds; ++i) {
      // The two sides alternate within a round, so a slow spell of the machine tends to touch
      // both. A failed run returns zeros, which never win the max below.
      Rates s = CardStoreRun(scratch.path), q = SqliteRun(scratch.path);
      store.build = std::max(store.build, s.build);
      store.scan = std::max(store.scan, s.scan);
      sqlite.build = std::max(sqlite.build, q.build);
      sqlite.scan = std::max(sqlite.scan, q.scan);
    }
  }
  if (store.build == 0 || store.scan == 0 || sqlite.build == 0 || sqlite.scan == 0) {
    std::fprintf(stderr, "bench_cards: a run failed\n");
    return 1;
  }
  std::printf("bench cards_build_per_second: %.0f (goal >= 20000)\n", store.build);
  // A store at 50,000 cards per second beside SQLite at 200,000 gives 0.25. Goals are only printed
  // and do not affect the exit status.
  std::printf("bench cards_build_vs_sqlite: %.2f (goal >= 0.2)\n", store.build / sqlite.build);
  std::printf("bench cards_scan_per_second: %.0f (goal >= 100000)\n", store.scan);
  std::printf("bench cards_scan_vs_sqlite: %.2f (goal >= 0.5)\n", store.scan / sqlite.scan);
  return 0;
}
