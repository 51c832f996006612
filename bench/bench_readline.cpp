// ReadLine over a 10 MB file list of 79-character lines, as the catalog tools read their inputs,
// against a plain buffered std::getline loop over the same file in the same run.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "line/dosfile/dos_files.h"
#include "line/dosfile/text_lines.h"
#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kLineLength = 79;
constexpr size_t kLines = 10 * 1024 * 1024 / (kLineLength + 2);
// Each pass takes about 10 ms, shorter than a time slice on a busy host: the best of several
// interleaved rounds of each.
constexpr int kRounds = 7;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Seconds for one pass; negative when the lines did not all come back.
double readLinePass(const fs::path& dir) {
  vpc::HostClock clock;
  vpc::Machine machine(clock);
  vpc::DosConfig config;
  config.drives['C'] = vpc::DosDrive{dir.string(), false};
  vpc::Dos dos(machine, config);
  uint16_t handle = 0;
  uint8_t status = 0;
  mv::OpenFile(machine, "FILES.LST", handle, mv::kOpenRead, status);
  if (status != mv::kOpenDone) return -1;
  std::array<char, 80> line{};
  uint16_t count = 0;
  size_t lines = 0, chars = 0;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    mv::ReadLine(machine, handle, line, status, count);
    if (status != mv::kReadLineDone) break;
    ++lines;
    chars += count;
  }
  double t = seconds(start);
  mv::CloseFile(machine, handle, status);
  // A line of exactly 79 characters comes back as itself, then its CR LF as an empty line.
  return lines == 2 * kLines && chars == kLines * kLineLength ? t : -1;
}

double getlinePass(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  size_t lines = 0, chars = 0;
  auto start = std::chrono::steady_clock::now();
  while (std::getline(in, line)) {
    ++lines;
    chars += line.size() - 1;  // without its CR
  }
  double t = seconds(start);
  return lines == kLines && chars == kLines * kLineLength ? t : -1;
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "bench_readline.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  fs::path dir = tmpl;
  {
    std::ofstream out(dir / "files.lst", std::ios::binary);
    std::string line;
    for (size_t i = 0; i < kLines; ++i) {
      line.assign(kLineLength, char('A' + i % 26));
      out << line << "\r\n";
    }
  }
  getlinePass(dir / "files.lst");  // warm the page cache
  double ours = 1e9, peer = 1e9;
  bool ok = true;
  for (int i = 0; i < kRounds; ++i) {
    double a = readLinePass(dir), b = getlinePass(dir / "files.lst");
    ok = ok && a > 0 && b > 0;
    ours = std::min(ours, a);
    peer = std::min(peer, b);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!ok) {
    std::fprintf(stderr, "bench_readline: the lines did not all come back\n");
    return 1;
  }
  std::printf("bench readline_lines_per_second: %.0f (goal > 0)\n", double(kLines) / ours);
  std::printf("bench readline_vs_getline_time: %.2f (goal < 2)\n", ours / peer);
  return 0;
}
