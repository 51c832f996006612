#pragma once
// What the catalog benchmarks share: a scratch directory, a virtual PC with DOS whose C: is that
// directory, a "master" card filled from its six texts, and wall-clock timing. SQLite runs in the
// same directory as the peer.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "cards/card_layout.h"
#include "cards/layouts.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace mv::bench {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A fresh directory under the system's temporary one, removed with everything in it; empty when
// it could not be made.
struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const std::string& prefix) {
    std::string tmpl = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

// The host clock and a machine with DOS on it, drive C: at `dir`.
struct CatalogPc {
  explicit CatalogPc(const fs::path& dir) : dos(machine, DriveC(dir)) {}

  static vpc::DosConfig DriveC(const fs::path& dir) {
    vpc::DosConfig config;
    config.drives['C'] = vpc::DosDrive{dir.string(), false};
    return config;
  }

  vpc::HostClock clock;
  vpc::Machine machine{clock};
  vpc::Dos dos;
};

inline void FillMaster(CardLayout& master, std::string_view filename, std::string_view size, std::string_view date,
                       std::string_view text, std::string_view catagory, std::string_view directory) {
  ClearCard(master);
  master.SetText("filename", filename);
  master.SetText("size", size);
  master.SetText("date", date);
  master.SetText("text", text);
  master.SetText("catagory", catagory);
  master.SetText("directory", directory);
}

inline bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace mv::bench
