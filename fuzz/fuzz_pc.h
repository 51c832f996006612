#pragma once
// The ground every fuzz target stands on: a virtual PC on the manual clock with DOS over a scratch
// directory as drive C:, made once per process and emptied before each input, so one input never
// sees the files of another.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_config.h"
#include "platform/machine/machine.h"

namespace mv::fuzz {

namespace fs = std::filesystem;

// The scratch directory of this process: made at the first call, kept until the process ends.
inline const fs::path& ScratchDir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "mvfuzz.XXXXXX").string();
    fs::path made = mkdtemp(pattern.data());
    static struct Remover {
      fs::path p;
      ~Remover() {
        std::error_code ec;
        fs::remove_all(p, ec);
      }
    } remover{made};
    return made;
  }();
  return dir;
}

// Removes everything in the scratch directory.
inline void EmptyScratch() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ScratchDir(), ec)) fs::remove_all(entry.path(), ec);
}

inline void WriteScratchFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(ScratchDir() / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadScratchFile(const std::string& name) {
  std::ifstream in(ScratchDir() / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits an input at the first occurrences of `separator` into at most `parts` pieces; the
// last piece takes the rest. Missing pieces are empty.
inline std::vector<std::string_view> SplitInput(std::string_view input, std::string_view separator, size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(input.substr(0, at));
    input.remove_prefix(at + separator.size());
  }
  out.push_back(input);
  out.resize(parts);
  return out;
}

// A fresh machine and DOS (drive C: = the scratch directory) for one input.
struct DosPc {
  DosPc() {
    vpc::DosConfig config;
    config.drives['C'] = vpc::DosDrive{ScratchDir().string(), false};
    dos = std::make_unique<vpc::Dos>(machine, std::move(config));
  }
  ~DosPc() { dos.reset(); }

  vpc::ManualClock clock{vpc::DateTime{1995, 3, 14, 2, 13, 45, 27, 63}};
  vpc::Machine machine{clock};
  std::unique_ptr<vpc::Dos> dos;
};

}  // namespace mv::fuzz
