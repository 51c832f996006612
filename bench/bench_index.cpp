// The catalog through the index engine beside SQLite doing the same work: adding 100,000 cards
// with realistic file names and categories (every add commits, as the engine does), looking up
// 10,000 file names and reading their cards, and stepping through the whole category index
// reading every card (these two the best of three rounds, the sides taking turns). SQLite keeps the same rows in a table with a unique index on the file name
// and an index on the category, in WAL mode with synchronous=FULL (the log is synced at every
// commit) and one transaction per insert: one durable commit per card on both sides. The adds of
// the two sides take turns, 500 at a time. Also the deepest tree path of both index files.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/catalog_bench_rig.h"
#include "cards/card_store.h"
#include "index/index_engine.h"

namespace {

using namespace mv::bench;
constexpr int kLookups = 10000;

// 100,000 cards unless MV_BENCH_INDEX_CARDS asks for another number (for profiling).
size_t CatalogCards() {
  const char* env = std::getenv("MV_BENCH_INDEX_CARDS");
  long n = env ? std::atol(env) : 0;
  return n > 0 ? size_t(n) : 100000;
}

struct Entry {
  std::string filename, size, date, text, catagory, directory;
};

// A CD's file list: directories of one category each, their files in name order; names made of
// program-like stems, version digits and the usual extensions; categories of very unequal size.
std::vector<Entry> MakeCatalog() {
  static const char* kStems[] = {"PKZ", "ARJ", "LHA", "DOOM", "WOLF", "QEDIT", "TELIX", "QMODEM", "SCAN", "GIF",
                                 "MOD", "BBS", "DSZ", "UTIL", "DISK", "FONT", "TSR", "CHESS", "TETRIS", "PACMAN",
                                 "VGA", "SB", "MIDI", "WAV", "PCX", "TREK", "STAR", "BASIC", "PASCAL", "ASM",
                                 "EDIT", "MENU", "DOOR", "LORD", "TW", "FIDO", "NET", "MAIL", "ANSI", "RIP"};
  static const char* kExtensions[] = {"ZIP", "ZIP", "ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "COM", "DOC"};
  static const char* kWords[] = {"utility", "game", "shareware", "version", "for", "DOS", "with", "source",
                                 "registered", "fast", "small", "editor", "viewer", "player", "the", "best"};
  std::mt19937 rng(1995);
  const std::vector<std::string> categories{
      "UTL", "GAM", "DOC", "GFX", "SND", "BBS", "COM", "PRG", "EDU", "WIN", "DSK", "ARC", "VIR", "NET",
      "FNT", "BUS", "HAM", "MED", "REL", "SCI", "MAT", "ART", "MUS", "DTP", "DBS", "SPR", "CAD", "LAN",
      "OS2", "TXT", "HUM", "SPT", "AST", "GEN", "MIS", "DEV", "PAS", "CPP", "ASM", "BAS"};
  std::set<std::string> names;
  std::vector<std::vector<std::string>> byCategory(categories.size());
  std::vector<double> weights;
  for (size_t i = 0; i < categories.size(); ++i) weights.push_back(1.0 / double(i + 1));  // Zipf-like
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  const size_t cards = CatalogCards();
  while (names.size() < cards) {
    std::string stem = kStems[rng() % std::size(kStems)];
    std::string name = stem;
    while (name.size() < 8 && rng() % 3 != 0) name += char(rng() % 2 ? 'A' + rng() % 26 : '0' + rng() % 10);
    name = name.substr(0, 8) + "." + kExtensions[rng() % std::size(kExtensions)];
    if (!names.insert(name).second) continue;
    byCategory[pick(rng)].push_back(name);
  }
  std::vector<Entry> out;
  for (size_t c = 0; c < categories.size(); ++c) {
    std::sort(byCategory[c].begin(), byCategory[c].end());
    for (const std::string& name : byCategory[c]) {
      Entry e;
      e.filename = name;
      e.size = std::to_string(1000 + rng() % 2000000);
      e.date = std::to_string(10 + rng() % 3) + "-" + std::to_string(10 + rng() % 18) + "-9" + std::to_string(rng() % 6);
      for (int w = 0; w < 6; ++w) e.text += std::string(w ? " " : "") + kWords[rng() % std::size(kWords)];
      e.catagory = categories[c];
      e.directory = "\\" + categories[c] + "\\";
      out.push_back(e);
    }
  }
  return out;
}

struct Figures {
  double addPerSecond = 0, lookupPerSecond = 0, stepPerSecond = 0;
  uint32_t deepestName = 0, deepestCategory = 0;
};

// Tree nodes on the longest path from the root of an index file image.
uint32_t DeepestPath(const std::vector<uint8_t>& image, uint8_t keyLength) {
  if (image.size() < mv::IndexHeader::kSize) return 0;
  mv::IndexHeader h = mv::IndexHeader::Decode(std::span<const uint8_t, mv::IndexHeader::kSize>(image.data(), mv::IndexHeader::kSize));
  const size_t n = mv::IndexNode::SizeFor(keyLength);
  std::function<uint32_t(uint32_t, uint32_t)> depth = [&](uint32_t at, uint32_t budget) -> uint32_t {
    mv::IndexNode node;
    if (at == 0 || budget == 0 || at + n > image.size() ||
        !mv::IndexNode::Decode(std::span<const uint8_t>(image.data() + at, n), keyLength, node))
      return 0;
    return 1 + std::max(depth(node.left, budget - 1), depth(node.right, budget - 1));
  };
  return depth(h.root, h.nodeCount);
}

std::vector<uint8_t> HostBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Adds alternate between the two sides in batches, so that both meet the same disk: on a shared
// machine the cost of a sync changes from one second to the next.
constexpr size_t kAddBatch = 500;

class EngineSide {
 public:
  explicit EngineSide(const fs::path& dir) : dir_(dir), pc_(dir), store_(pc_.machine), engine_(store_) {}

  bool Open() {
    mv::IndexDefinition definition;
    definition.keys = {mv::KeyDefinition{mv::kKeyUnique, "X01", "filename", 12}, mv::KeyDefinition{0, "X02", "catagory", 3}};
    {
      std::vector<uint8_t> bytes = definition.Encode();
      std::ofstream(dir_ / "vol-idx.xdf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    for (const char* stale : {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02"}) fs::remove(dir_ / stale);
    engine_.OPEN_INDEXED_CARDFILE(mv::kOpenOrCreate, file_, "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master_, status_);
    return status_ == mv::IndexStatus::kDone;
  }

  bool Add(const Entry& e) {
    FillMaster(master_, e.filename, e.size, e.date, e.text, e.catagory, e.directory);
    engine_.RMS_ADD_ITEM(file_, status_, message_);
    return status_ == mv::IndexStatus::kDone;
  }

  // The programs' lookup: mode 805h, reading the card found. Seconds, or a negative number when
  // a lookup fails.
  double Lookups(const std::vector<Entry>& catalog, const std::vector<size_t>& lookups) {
    mv::IndexStatus status;
    mv::PositionStatus position = mv::PositionStatus::kMoved;
    auto start = Clock::now();
    for (size_t i : lookups) {
      std::string key = catalog[i].filename;
      engine_.RMS_MOVE_IN_INDEXED_CARDFILE(0x805, mv::kMoveReadCard, file_, "filename", status, position, key);
      std::string found;
      master_.GetText("filename", found);
      if (status != mv::IndexStatus::kDone || found != catalog[i].filename) return -1;
    }
    return Seconds(start);
  }

  // The whole category index in key order, reading every card.
  double Step(const std::vector<Entry>& catalog) {
    mv::IndexStatus status;
    mv::PositionStatus position = mv::PositionStatus::kMoved;
    auto start = Clock::now();
    size_t stepped = 0;
    std::string key;
    engine_.RMS_MOVE_IN_INDEXED_CARDFILE(mv::kIndexFirst, mv::kMoveReadCard, file_, "category list", status, position, key);
    while (status == mv::IndexStatus::kDone) {
      ++stepped;
      engine_.RMS_MOVE_IN_INDEXED_CARDFILE(mv::kIndexNext, mv::kMoveReadCard, file_, "category list", status, position, key);
      if (position == mv::PositionStatus::kLast) break;
    }
    const double seconds = Seconds(start);
    return stepped == catalog.size() ? seconds : -1;
  }

  bool Close(Figures& f) {
    mv::IndexStatus status;
    engine_.RMS_CLOSE_CARDFILE(file_, status);
    if (status != mv::IndexStatus::kDone) return false;
    f.deepestName = DeepestPath(HostBytes(dir_ / "vol-idx.x01"), 12);
    f.deepestCategory = DeepestPath(HostBytes(dir_ / "vol-idx.x02"), 3);
    return true;
  }

 private:
  fs::path dir_;
  CatalogPc pc_;
  mv::CardStore store_;
  mv::IndexEngine engine_;
  mv::CardLayout master_ = mv::CardLayout::Build(mv::kMasterCard);
  mv::CardFile file_;
  mv::IndexStatus status_ = mv::IndexStatus::kDone;
  std::string message_;
};

class SqliteSide {
 public:
  explicit SqliteSide(const fs::path& dir) : path_(dir / "bench.sqlite") {}
  ~SqliteSide() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  bool Open() {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_.string() + suffix);
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) return false;
    auto exec = [&](const char* sql) { return Exec(db_, sql); };
    return exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=FULL") &&
           exec("CREATE TABLE master (filename TEXT, size TEXT, date TEXT, text TEXT, catagory TEXT, directory TEXT)") &&
           exec("CREATE UNIQUE INDEX by_name ON master (filename)") && exec("CREATE INDEX by_category ON master (catagory)") &&
           sqlite3_prepare_v2(db_, "INSERT INTO master VALUES (?, ?, ?, ?, ?, ?)", -1, &insert_, nullptr) == SQLITE_OK;
  }

  bool Add(const Entry& e) {
    const std::string* texts[] = {&e.filename, &e.size, &e.date, &e.text, &e.catagory, &e.directory};
    for (int c = 0; c < 6; ++c) sqlite3_bind_text(insert_, c + 1, texts[c]->c_str(), -1, SQLITE_STATIC);
    const bool ok = sqlite3_step(insert_) == SQLITE_DONE;  // autocommit: one durable transaction per row
    sqlite3_reset(insert_);
    return ok;
  }

  double Lookups(const std::vector<Entry>& catalog, const std::vector<size_t>& lookups) {
    EndAdds();
    auto start = Clock::now();
    sqlite3_stmt* select = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "SELECT * FROM master WHERE filename = ?", -1, &select, nullptr) == SQLITE_OK;
    for (size_t i : lookups) {
      if (!ok) break;
      sqlite3_bind_text(select, 1, catalog[i].filename.c_str(), -1, SQLITE_STATIC);
      ok = sqlite3_step(select) == SQLITE_ROW &&
           catalog[i].filename == reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
      sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    const double seconds = Seconds(start);
    return ok ? seconds : -1;
  }

  double Step(const std::vector<Entry>& catalog) {
    EndAdds();
    auto start = Clock::now();
    size_t stepped = 0;
    unsigned sum = 0;
    sqlite3_stmt* select = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "SELECT * FROM master ORDER BY catagory", -1, &select, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(select) == SQLITE_ROW) {
      for (int c = 0; c < 6; ++c) sum += unsigned(sqlite3_column_bytes(select, c));
      ++stepped;
    }
    sqlite3_finalize(select);
    const double seconds = Seconds(start);
    return ok && stepped == catalog.size() && sum != 0 ? seconds : -1;
  }

 private:
  void EndAdds() {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
  }

  fs::path path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

// Both sides add the whole catalog, batch by batch, taking turns at going first.
template <class A, class B>
bool AddInTurns(A& a, B& b, const std::vector<Entry>& catalog, Figures& fa, Figures& fb) {
  double secondsA = 0, secondsB = 0;
  for (size_t from = 0, batch = 0; from < catalog.size(); from += kAddBatch, ++batch) {
    const size_t to = std::min(catalog.size(), from + kAddBatch);
    auto run = [&](auto& side, double& seconds) {
      auto start = Clock::now();
      for (size_t i = from; i < to; ++i)
        if (!side.Add(catalog[i])) return false;
      seconds += Seconds(start);
      return true;
    };
    const bool ok = batch % 2 ? run(b, secondsB) && run(a, secondsA) : run(a, secondsA) && run(b, secondsB);
    if (!ok) return false;
  }
  fa.addPerSecond = double(catalog.size()) / secondsA;
  fb.addPerSecond = double(catalog.size()) / secondsB;
  return true;
}

// Rounds of the lookups and of the walk, the two sides taking turns; the best of each counts, so
// that a run beside other work measures the code rather than the moments it was kept waiting.
int Rounds() {
  const char* env = std::getenv("MV_BENCH_INDEX_ROUNDS");
  const int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 3;
}

// The best (smallest) time of each side over the rounds; false when a run failed.
template <class A, class B, class Run>
bool BestOfRounds(A& a, B& b, Run run, double& bestA, double& bestB) {
  bestA = bestB = 1e9;
  for (int round = 0, rounds = Rounds(); round < rounds; ++round) {
    const double sa = run(a), sb = run(b);
    if (sa < 0 || sb < 0) return false;
    bestA = std::min(bestA, sa);
    bestB = std::min(bestB, sb);
  }
  return true;
}

}  // namespace

int main() {
  Figures engine, sqlite;
  {
    ScratchDir scratch("bench_index");
    if (scratch.path.empty()) return 1;
    const std::vector<Entry> catalog = MakeCatalog();
    std::vector<size_t> lookups;
    std::mt19937 rng(7);
    for (int i = 0; i < kLookups; ++i) lookups.push_back(rng() % catalog.size());

    EngineSide engineSide(scratch.path);
    SqliteSide sqliteSide(scratch.path);
    double lookupEngine = 0, lookupSqlite = 0, stepEngine = 0, stepSqlite = 0;
    const bool ok =
        engineSide.Open() && sqliteSide.Open() && AddInTurns(engineSide, sqliteSide, catalog, engine, sqlite) &&
        BestOfRounds(engineSide, sqliteSide, [&](auto& side) { return side.Lookups(catalog, lookups); }, lookupEngine,
                     lookupSqlite) &&
        BestOfRounds(engineSide, sqliteSide, [&](auto& side) { return side.Step(catalog); }, stepEngine, stepSqlite) &&
        engineSide.Close(engine);
    if (!ok) {
      engine.addPerSecond = 0;
    } else {
      engine.lookupPerSecond = double(lookups.size()) / lookupEngine;
      sqlite.lookupPerSecond = double(lookups.size()) / lookupSqlite;
      engine.stepPerSecond = double(catalog.size()) / stepEngine;
      sqlite.stepPerSecond = double(catalog.size()) / stepSqlite;
    }
  }
  if (engine.addPerSecond == 0 || sqlite.addPerSecond == 0) {
    std::fprintf(stderr, "bench_index: a run failed\n");
    return 1;
  }
  std::printf("bench index_add_per_second: %.0f (goal >= 500)\n", engine.addPerSecond);
  std::printf("bench index_add_vs_sqlite: %.2f (goal >= 1.0)\n", engine.addPerSecond / sqlite.addPerSecond);
  std::printf("bench index_lookup_per_second: %.0f (goal >= 1000)\n", engine.lookupPerSecond);
  std::printf("bench index_lookup_vs_sqlite: %.3f (goal >= 1.0)\n", engine.lookupPerSecond / sqlite.lookupPerSecond);
  std::printf("bench index_category_step_per_second: %.0f (goal >= 1000)\n", engine.stepPerSecond);
  std::printf("bench index_category_step_vs_sqlite: %.4f (goal >= 1.0)\n", engine.stepPerSecond / sqlite.stepPerSecond);
  std::printf("bench index_deepest_path_filename: %u (goal <= 34)\n", engine.deepestName);
  std::printf("bench index_deepest_path_catagory: %u (goal <= 12)\n", engine.deepestCategory);
  return 0;
}
