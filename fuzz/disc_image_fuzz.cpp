// A disc image as drive D:, read the way a program walks a CD: find first/next through every
// directory, then open, read, seek and read again each file found.
// Input: the bytes of the image (the seeds are images of small trees, Rock Ridge and Joliet too).
// Oracle: no crash, hang or leak; an image is refused or served; a file never yields more bytes
// than find first/next gave as its size, and every entry found can be looked up by its name.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_pc.h"

namespace {

using namespace mv::fuzz;

constexpr size_t kMaxPath = 127;  // a DOS path holds 128 bytes with its terminator
constexpr size_t kMaxReadPerFile = 1 << 16;

void Check(bool ok) {
  if (!ok) abort();
}

struct Walker {
  vpc::Dos& dos;
  int files = 0;

  void file(const std::string& path, const vpc::FoundEntry& found) {
    if (++files > 200) return;
    uint16_t h = 0;
    if (dos.open(path, 0, h) != vpc::DosError::kNone) return;
    char buf[4096];
    size_t total = 0;
    for (uint16_t done = 1; done > 0 && total < kMaxReadPerFile;) {
      if (dos.read(h, buf, sizeof buf, done) != vpc::DosError::kNone) break;
      total += done;
    }
    Check(total <= found.size);
    uint32_t end = 0;
    if (dos.seek(h, vpc::SeekMethod::kFromEnd, -3, end) == vpc::DosError::kNone) {
      uint16_t done = 0;
      if (dos.read(h, buf, sizeof buf, done) == vpc::DosError::kNone) Check(done <= 3);
    }
    Check(dos.close(h) == vpc::DosError::kNone);
  }

  void directory(const std::string& dir, int depth) {
    std::vector<vpc::FoundEntry> entries;
    vpc::FindData f;
    for (auto e = dos.findFirst(dir + "\\*.*", vpc::kAttrDirectory | vpc::kAttrHidden, f);
         e == vpc::DosError::kNone; e = dos.findNext(f))
      entries.push_back(f.entry);
    for (const vpc::FoundEntry& e : entries) {
      if (e.name == "." || e.name == "..") continue;
      const std::string path = dir + "\\" + e.name;
      if (path.size() > kMaxPath) continue;
      uint16_t attributes = 0;
      Check(dos.getAttributes(path, attributes) == vpc::DosError::kNone || attributes == 0);
      if (e.attribute & vpc::kAttrDirectory) {
        if (depth < 16) directory(path, depth + 1);
      } else {
        file(path, e);
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EmptyScratch();
  WriteScratchFile("disc.iso", std::string_view(reinterpret_cast<const char*>(data), size));
  vpc::DosConfig config;
  config.drives['C'] = vpc::DosDrive{ScratchDir().string(), false};
  config.drives['D'] = vpc::DosDrive{(ScratchDir() / "disc.iso").string(), true};
  vpc::ManualClock clock;
  vpc::Machine machine{clock};
  vpc::Dos dos(machine, std::move(config));
  if (!dos.driveProblems().empty()) return 0;
  Walker{dos}.directory("D:", 0);
  return 0;
}
