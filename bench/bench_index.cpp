// The catalog through the index engine beside SQLite doing the same work: adding 100,000 cards
// with realistic file names and categories (every add commits, as the engine does), looking up
// 10,000 file names and reading their cards, and stepping through the whole category index
// reading every card. SQLite keeps the same rows in a table with a unique index on the file name
// and an index on the category, in WAL mode with full sync and one transaction per insert (one
// durable commit per card). Also the deepest tree path of both index files.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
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
constexpr int kCards = 100000;
constexpr int kLookups = 10000;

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
  while (names.size() < size_t(kCards)) {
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

Figures EngineRun(const fs::path& dir, const std::vector<Entry>& catalog, const std::vector<size_t>& lookups) {
  CatalogPc pc(dir);
  mv::CardStore store(pc.machine);
  mv::IndexEngine engine(store);
  mv::CardLayout master = mv::CardLayout::Build(mv::kMasterCard);
  mv::IndexDefinition definition;
  definition.keys = {mv::KeyDefinition{mv::kKeyUnique, "X01", "filename", 12}, mv::KeyDefinition{0, "X02", "catagory", 3}};
  {
    std::vector<uint8_t> bytes = definition.Encode();
    std::ofstream(dir / "vol-idx.xdf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  for (const char* stale : {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02"}) fs::remove(dir / stale);

  Figures f;
  mv::CardFile file;
  mv::IndexStatus status;
  std::string message;
  auto start = Clock::now();
  engine.OPEN_INDEXED_CARDFILE(mv::kOpenOrCreate, file, "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master, status);
  if (status != mv::IndexStatus::kDone) return {};
  for (const Entry& e : catalog) {
    FillMaster(master, e.filename, e.size, e.date, e.text, e.catagory, e.directory);
    engine.RMS_ADD_ITEM(file, status, message);
    if (status != mv::IndexStatus::kDone) return {};
  }
  f.addPerSecond = double(catalog.size()) / Seconds(start);

  // The programs' lookup: mode 805h, reading the card found.
  start = Clock::now();
  mv::PositionStatus position = mv::PositionStatus::kMoved;
  for (size_t i : lookups) {
    std::string key = catalog[i].filename;
    engine.RMS_MOVE_IN_INDEXED_CARDFILE(0x805, mv::kMoveReadCard, file, "filename", status, position, key);
    std::string found;
    master.GetText("filename", found);
    if (status != mv::IndexStatus::kDone || found != catalog[i].filename) return {};
  }
  f.lookupPerSecond = double(lookups.size()) / Seconds(start);

  start = Clock::now();
  size_t stepped = 0;
  std::string key;
  engine.RMS_MOVE_IN_INDEXED_CARDFILE(mv::kIndexFirst, mv::kMoveReadCard, file, "category list", status, position, key);
  while (status == mv::IndexStatus::kDone) {
    ++stepped;
    engine.RMS_MOVE_IN_INDEXED_CARDFILE(mv::kIndexNext, mv::kMoveReadCard, file, "category list", status, position, key);
    if (position == mv::PositionStatus::kLast) break;
  }
  if (stepped != catalog.size()) return {};
  f.stepPerSecond = double(stepped) / Seconds(start);

  engine.RMS_CLOSE_CARDFILE(file, status);
  if (status != mv::IndexStatus::kDone) return {};
  f.deepestName = DeepestPath(HostBytes(dir / "vol-idx.x01"), 12);
  f.deepestCategory = DeepestPath(HostBytes(dir / "vol-idx.x02"), 3);
  return f;
}

Figures SqliteRun(const fs::path& dir, const std::vector<Entry>& catalog, const std::vector<size_t>& lookups) {
  fs::path path = dir / "bench.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return {};
  auto exec = [&](const char* sql) { return Exec(db, sql); };
  bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=FULL") &&
            exec("CREATE TABLE master (filename TEXT, size TEXT, date TEXT, text TEXT, catagory TEXT, directory TEXT)") &&
            exec("CREATE UNIQUE INDEX by_name ON master (filename)") && exec("CREATE INDEX by_category ON master (catagory)");
  Figures f;
  auto start = Clock::now();
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO master VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < catalog.size(); ++i) {
    const Entry& e = catalog[i];
    const std::string* texts[] = {&e.filename, &e.size, &e.date, &e.text, &e.catagory, &e.directory};
    for (int c = 0; c < 6; ++c) sqlite3_bind_text(insert, c + 1, texts[c]->c_str(), -1, SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;  // autocommit: one durable transaction per row
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  f.addPerSecond = double(catalog.size()) / Seconds(start);

  start = Clock::now();
  sqlite3_stmt* select = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "SELECT * FROM master WHERE filename = ?", -1, &select, nullptr) == SQLITE_OK;
  for (size_t i : lookups) {
    if (!ok) break;
    sqlite3_bind_text(select, 1, catalog[i].filename.c_str(), -1, SQLITE_STATIC);
    ok = sqlite3_step(select) == SQLITE_ROW &&
         catalog[i].filename == reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  f.lookupPerSecond = double(lookups.size()) / Seconds(start);

  start = Clock::now();
  size_t stepped = 0;
  unsigned sum = 0;
  ok = ok && sqlite3_prepare_v2(db, "SELECT * FROM master ORDER BY catagory", -1, &select, nullptr) == SQLITE_OK;
  while (ok && sqlite3_step(select) == SQLITE_ROW) {
    for (int c = 0; c < 6; ++c) sum += unsigned(sqlite3_column_bytes(select, c));
    ++stepped;
  }
  sqlite3_finalize(select);
  f.stepPerSecond = double(stepped) / Seconds(start);
  sqlite3_close(db);
  return ok && stepped == catalog.size() && sum != 0 ? f : Figures{};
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

    engine = EngineRun(scratch.path, catalog, lookups);
    sqlite = SqliteRun(scratch.path, catalog, lookups);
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
  std::printf("bench index_category_step_vs_sqlite: %.4f (goal >= 0.5)\n", engine.stepPerSecond / sqlite.stepPerSecond);
  std::printf("bench index_deepest_path_filename: %u (goal <= 34)\n", engine.deepestName);
  std::printf("bench index_deepest_path_catagory: %u (goal <= 12)\n", engine.deepestCategory);
  return 0;
}
