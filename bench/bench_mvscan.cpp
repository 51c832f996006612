// mvscan over a generated disc of 20,000 files in 40 directories (a FILES.BBS in each; a fifth of
// the files zip archives that carry a FILE_ID.DIZ) against mvconv over the equivalent
// allfiles.txt, both --fast, each over a fresh catalog. The scan should cost little beyond the
// adds: the ratio of their times. Twice: on a disc whose FILES.BBS describes only the plain files,
// so that every archive is opened and its FILE_ID.DIZ read through libarchive, and on the same disc
// with every file in FILES.BBS (as boards kept them), where no archive needs opening. They take
// turns several times and the medians are compared, as a shared machine's disk and cores change
// speed between runs. The same two discs are also scanned as ISO 9660 images of the trees (made
// with genisoimage), the form a sysop serves a disc in.
// MV_BENCH_MVSCAN_FILES=N makes a smaller disc for a quick look.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/catalog_bench_rig.h"
#include "platform/config/virtual_pc.h"
#include "tools/fill/catalog_tool.h"
#include "tools/mvconv/converter.h"
#include "tools/mvscan/scanner.h"

namespace {

using namespace mv::bench;

constexpr size_t kDirectories = 40;
constexpr int kTurns = 5;

size_t DiscFiles() {
  const char* env = std::getenv("MV_BENCH_MVSCAN_FILES");
  long n = env ? std::atol(env) : 0;
  return n > 0 ? size_t(n) : 20000;
}

std::string ZipWithDiz(const std::string& diz, const std::string& payload) {
  std::string out;
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(
      a, &out, nullptr,
      [](struct archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
        return la_ssize_t(length);
      },
      nullptr);
  for (const auto& [name, bytes] : {std::pair{"FILE_ID.DIZ", diz}, std::pair{"PROGRAM.EXE", payload}}) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, la_int64_t(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// A disc mounted on Linux shows its names in small letters (iso9660's default mapping).
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The disc under `cd`, and the same files as allfiles.txt in `dir`. The dates: the files' own.
bool MakeDisc(const fs::path& cd, const fs::path& listedCd, const fs::path& dir, size_t files) {
  static const char* kWords[] = {"utility", "game", "shareware", "version", "for", "DOS", "with", "source",
                                 "registered", "fast", "small", "editor", "viewer", "player", "the", "best"};
  std::ofstream list(dir / "allfiles.txt", std::ios::binary);
  const size_t perDirectory = (files + kDirectories - 1) / kDirectories;
  size_t made = 0;
  uint32_t seed = 1995;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (size_t d = 0; d < kDirectories && made < files; ++d) {
    char dirName[16];
    std::snprintf(dirName, sizeof dirName, "AREA%02zu", d + 1);
    fs::create_directories(cd / Lower(dirName));
    fs::create_directories(listedCd / Lower(dirName));
    char code[8];
    std::snprintf(code, sizeof code, "%02zu", d + 1);
    list << "~! " << code << " " << dirName << "\r\n";
    std::ofstream bbs(cd / Lower(dirName) / "files.bbs", std::ios::binary);
    std::ofstream listedBbs(listedCd / Lower(dirName) / "files.bbs", std::ios::binary);
    for (size_t i = 0; i < perDirectory && made < files; ++i, ++made) {
      std::string text;
      for (int w = 0; w < 6; ++w) text += std::string(w ? " " : "") + kWords[next() % std::size(kWords)];
      char name[16];
      const bool zip = made % 5 == 0;
      std::snprintf(name, sizeof name, "F%07zu.%s", made, zip ? "ZIP" : "TXT");
      std::string bytes = zip ? ZipWithDiz(text + "\r\n", std::string(200 + next() % 400, 'p'))
                              : std::string(100 + next() % 400, 't');
      std::ofstream(cd / Lower(dirName) / Lower(name), std::ios::binary) << bytes;
      std::ofstream(listedCd / Lower(dirName) / Lower(name), std::ios::binary) << bytes;
      if (!zip) bbs << name << "  " << text << "\r\n";
      listedBbs << name << "  " << text << "\r\n";
      std::string line = std::string(name) + " " + std::to_string(bytes.size()) + " 01/02/27";
      line.resize(31, ' ');
      list << line << text << "\r\n";
    }
  }
  return bool(list);
}

void FreshCatalog(const fs::path& dir) {
  for (const char* f : {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02", "category.txt", "category.new", "skipped.txt"})
    fs::remove(dir / f);
}

// One --fast run of either tool over a fresh catalog: its seconds, 0 when it did not add every card.
double FastRun(const fs::path& dir, const fs::path& cd, size_t files, bool scan) {
  FreshCatalog(dir);
  vpc::VpcConfig config;
  config.drives.push_back(vpc::DriveSpec{'C', dir.string(), false});
  config.drives.push_back(vpc::DriveSpec{'D', cd.string(), true});
  config.screen.kind = vpc::ScreenSpec::Kind::Headless;
  vpc::VirtualPc pc(config, std::cerr);
  if (!pc.ok()) return 0;
  mv::CatalogTool tool(pc.machine(), pc.screen());
  tool.fastBuild = true;
  tool.dos = &pc.dos();  // as the launcher gives it
  tool.engine.SetCommitAtClose(true);
  auto start = Clock::now();
  mv::launch::ToolResult r = scan ? mv::scan::ScannerMain(tool, {}) : mv::ConverterMain(tool);
  double seconds = Seconds(start);
  if (!r.failure.empty() || r.totals.cardsAdded != files) {
    std::fprintf(stderr, "bench_mvscan: %s: %s (%u cards of %zu)\n", scan ? "mvscan" : "mvconv", r.failure.c_str(),
                 r.totals.cardsAdded, files);
    return 0;
  }
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.front() == 0 ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  const size_t files = DiscFiles();
  double scan = 0, listed = 0, conv = 0, image = 0, listedImage = 0;
  {
    ScratchDir scratch("bench_mvscan");
    const fs::path cd = scratch.path / "cd", listedCd = scratch.path / "listed";
    if (scratch.path.empty() || !MakeDisc(cd, listedCd, scratch.path, files)) return 1;
    const fs::path iso = scratch.path / "cd.iso", listedIso = scratch.path / "listed.iso";
    for (const auto& [tree, made] : {std::pair{cd, iso}, std::pair{listedCd, listedIso}}) {
      const std::string command = "genisoimage -quiet -o '" + made.string() + "' '" + tree.string() + "'";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_mvscan: genisoimage could not make %s\n", made.c_str());
        return 1;
      }
    }
    std::ifstream definition(fs::path(MV_SOURCE_DIR) / "data/vol-idx.xdf", std::ios::binary);
    std::ofstream(scratch.path / "vol-idx.xdf", std::ios::binary) << definition.rdbuf();
    std::vector<double> scans, listeds, convs, images, listedImages;
    for (int turn = 0; turn < kTurns; ++turn) {
      scans.push_back(FastRun(scratch.path, cd, files, true));
      convs.push_back(FastRun(scratch.path, cd, files, false));
      listeds.push_back(FastRun(scratch.path, listedCd, files, true));
      images.push_back(FastRun(scratch.path, iso, files, true));
      listedImages.push_back(FastRun(scratch.path, listedIso, files, true));
      std::fprintf(stderr,
                   "bench_mvscan: turn %d: mvscan %.3f s (all in FILES.BBS %.3f s; images %.3f s, %.3f s), "
                   "mvconv %.3f s\n",
                   turn + 1, scans.back(), listeds.back(), images.back(), listedImages.back(), convs.back());
    }
    scan = Median(scans);
    listed = Median(listeds);
    image = Median(images);
    listedImage = Median(listedImages);
    conv = Median(convs);
  }
  if (scan == 0 || listed == 0 || conv == 0 || image == 0 || listedImage == 0) {
    std::fprintf(stderr, "bench_mvscan: a run failed\n");
    return 1;
  }
  std::printf("bench mvscan_fast_files_per_second: %.0f (goal >= 500)\n", double(files) / scan);
  std::printf("bench mvscan_vs_mvconv_fast_time: %.2f (goal < 1.5)\n", scan / conv);
  std::printf("bench mvscan_all_in_files_bbs_vs_mvconv_fast_time: %.2f (goal < 1.5)\n", listed / conv);
  std::printf("bench mvscan_image_vs_mvconv_fast_time: %.2f (goal < 1.5)\n", image / conv);
  std::printf("bench mvscan_image_all_in_files_bbs_vs_mvconv_fast_time: %.2f (goal < 1.5)\n", listedImage / conv);
  return 0;
}
