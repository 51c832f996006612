#pragma once
// A virtual PC with DOS over a scratch directory as drive C:, whose host writes can be made to
// fail as on a full disk; the ground the card and index tests build their stores on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cards/layouts.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_file_io.h"
#include "platform/machine/machine.h"
#include "tests/temp_files.h"

namespace mv {

namespace fs = std::filesystem;

inline std::vector<uint8_t> ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHostFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Fails host writes once a budget of bytes is spent, as a full disk does.
struct FullDiskIo : vpc::HostFileIo {
  int64_t budget = -1;  // negative: no limit
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    if (budget < 0) return HostFileIo::pwrite(fd, buf, n, at);
    if (budget == 0) return errno = ENOSPC, -1;
    size_t now = std::min<size_t>(n, size_t(budget));
    budget -= int64_t(now);
    return HostFileIo::pwrite(fd, buf, now, at);
  }
};

// A "master" card in the layout's record buffer.
inline void FillMasterCard(CardLayout& card, const std::string& filename, const std::string& text,
                           const std::string& category) {
  ClearCard(card);
  card.SetText("filename", filename);
  card.SetText("size", "1234");
  card.SetText("date", "01-02-95");
  card.SetText("text", text);
  card.SetText("catagory", category);
  card.SetText("directory", "\\UTIL\\");
}

class DosPcFixture : public ::testing::Test {
 protected:
  // The derived fixture starts DOS, with what it runs on it.
  explicit DosPcFixture(const std::string& prefix) : scratch(prefix), dir(scratch.root) {}
  // What runs on DOS goes first: the derived fixture's destructor has taken its part down.
  ~DosPcFixture() override { dos.reset(); }

  // A fresh DOS over the same directory; whatever ran on the old one must be gone first.
  void StartBareDos() {
    dos.reset();
    vpc::DosConfig config;
    config.drives['C'] = vpc::DosDrive{dir.string(), false};
    config.fileIo = hostIo ? hostIo : &io;
    config.lockWaitMillis = 0;  // no test waits for another program's lock
    dos = std::make_unique<vpc::Dos>(machine, std::move(config));
  }

  vpc::test::TempDir scratch;
  fs::path dir;
  vpc::ManualClock clock{vpc::DateTime{1995, 3, 14, 2, 13, 45, 27, 63}};
  vpc::Machine machine{clock};
  FullDiskIo io;
  vpc::HostFileIo* hostIo = nullptr;  // what DOS uses instead of `io`, when set
  std::unique_ptr<vpc::Dos> dos;
  CardLayout master = CardLayout::Build(kMasterCard);
};

}  // namespace mv
