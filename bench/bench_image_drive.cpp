// Drives served from a disc image beside the same tree on a host directory drive: reading every
// file of a disc of 2,000 files (open by path, read in 4 KB calls, close), and looking up each
// file of a 20,000-file disc by name on a freshly started DOS (so the image's directories are read
// as the look-ups reach them). Figures: the image drive's throughput as a share of the directory
// drive's, and the image drive's look-up time as a multiple of the directory drive's.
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

#include "platform/clock/clock.h"
#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `files` files in directories of 100, each named by number, of the sizes `sizeOf` gives; the
// DOS paths (from the root, no drive) in `paths`.
void MakeTree(const fs::path& tree, int files, size_t (*sizeOf)(int), std::vector<std::string>& paths) {
  std::string block(64 * 1024, 'x');
  for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 31 % 251);
  for (int i = 0; i < files; ++i) {
    char dir[16], name[16], hostDir[16], hostName[16];
    std::snprintf(dir, sizeof dir, "D%03d", i / 100);
    std::snprintf(name, sizeof name, "F%07d.DAT", i);
    // Lower-case host names: the spelling a directory drive tries first.
    std::snprintf(hostDir, sizeof hostDir, "d%03d", i / 100);
    std::snprintf(hostName, sizeof hostName, "f%07d.dat", i);
    fs::create_directories(tree / hostDir);
    std::ofstream out(tree / hostDir / hostName, std::ios::binary);
    size_t left = sizeOf(i);
    while (left > 0) {
      size_t n = std::min(left, block.size());
      out.write(block.data(), std::streamsize(n));
      left -= n;
    }
    paths.push_back(std::string("\\") + dir + "\\" + name);
  }
}

bool MakeImage(const fs::path& tree, const fs::path& image) {
  std::string command = "genisoimage -quiet -o '" + image.string() + "' '" + tree.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct Pc {
  vpc::HostClock clock;
  vpc::Machine machine{clock};
  std::unique_ptr<vpc::Dos> dos;
  explicit Pc(const fs::path& d) {
    vpc::DosConfig config;
    config.drives['D'] = vpc::DosDrive{d.string(), true};
    dos = std::make_unique<vpc::Dos>(machine, std::move(config));
  }
};

// Bytes per second reading every file; 0 when something failed.
double ReadAll(const fs::path& drive, const std::vector<std::string>& paths, size_t expected) {
  Pc pc(drive);
  std::vector<char> buf(4096);
  size_t total = 0;
  auto start = Clock::now();
  for (const std::string& p : paths) {
    uint16_t h = 0, done = 0;
    if (pc.dos->open("D:" + p, 0, h) != vpc::DosError::kNone) return 0;
    do {
      if (pc.dos->read(h, buf.data(), uint16_t(buf.size()), done) != vpc::DosError::kNone) return 0;
      total += done;
    } while (done > 0);
    pc.dos->close(h);
  }
  double s = Seconds(start);
  return total == expected && s > 0 ? double(total) / s : 0;
}

// Seconds to look up every name (in a shuffled order) on a fresh DOS; negative when one failed.
double LookUpAll(const fs::path& drive, const std::vector<std::string>& paths) {
  Pc pc(drive);
  uint16_t attributes = 0;
  auto start = Clock::now();
  for (const std::string& p : paths)
    if (pc.dos->getAttributes("D:" + p, attributes) != vpc::DosError::kNone) return -1;
  return Seconds(start);
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "bench_image_drive.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  int status = 0;
  {
    std::vector<std::string> paths;
    MakeTree(dir / "small", 2000, [](int i) { return size_t(512 + (i * 7919) % 32768); }, paths);
    size_t expected = 0;
    for (int i = 0; i < 2000; ++i) expected += size_t(512 + (i * 7919) % 32768);
    if (!MakeImage(dir / "small", dir / "small.iso")) status = 1;
    double host = 0, image = 0;
    ReadAll(dir / "small", paths, expected);  // the page cache holds both from here
    ReadAll(dir / "small.iso", paths, expected);
    for (int i = 0; i < kRounds && status == 0; ++i) {
      host = std::max(host, ReadAll(dir / "small", paths, expected));
      image = std::max(image, ReadAll(dir / "small.iso", paths, expected));
    }
    if (host == 0 || image == 0) status = 1;
    else std::printf("bench image_drive_read_ratio: %.3f (goal >= 0.8)\n", image / host);
  }
  if (status == 0) {
    std::vector<std::string> paths;
    MakeTree(dir / "large", 20000, [](int) { return size_t(0); }, paths);
    if (!MakeImage(dir / "large", dir / "large.iso")) status = 1;
    std::shuffle(paths.begin(), paths.end(), std::mt19937(7));
    double host = 1e9, image = 1e9;
    LookUpAll(dir / "large", paths);
    for (int i = 0; i < kRounds && status == 0; ++i) {
      double h = LookUpAll(dir / "large", paths), m = LookUpAll(dir / "large.iso", paths);
      if (h < 0 || m < 0) status = 1;
      host = std::min(host, h);
      image = std::min(image, m);
    }
    if (status == 0) std::printf("bench image_drive_lookup_time_ratio: %.3f (goal <= 2.0)\n", image / host);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (status != 0) std::fprintf(stderr, "bench_image_drive: making or reading the discs failed\n");
  return status;
}
