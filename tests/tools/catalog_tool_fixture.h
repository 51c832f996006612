#pragma once
// A catalog tool on a virtual PC for tests: the manual clock, DOS with drive C: on a fresh
// temporary directory (the tool's current directory, holding the catalog's index definition), and
// the test screen. The catalog the tool built is read back card by card.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cards/card_store.h"
#include "cards/layouts.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/screen/screen.h"
#include "platform/screen/test_backend.h"
#include "tests/temp_files.h"
#include "tools/fill/catalog_tool.h"
#include "tools/launch/tool_progress.h"

namespace mv::test {

namespace fs = std::filesystem;

// A card of the catalog, its six texts.
struct Card {
  std::string filename, size, date, text, catagory, directory;
  friend bool operator==(const Card&, const Card&) = default;
};

inline std::ostream& operator<<(std::ostream& o, const Card& c) {
  return o << "{" << c.filename << "|" << c.size << "|" << c.date << "|" << c.text << "|" << c.catagory << "|"
           << c.directory << "}";
}

// A volume list line: name and size, the date at column 24, the text at 32, the category at 78.
inline std::string VolumeLine(const std::string& front, const std::string& date, const std::string& text,
                              const std::string& category) {
  std::string line = front;
  line.resize(23, ' ');
  line += date;
  line.resize(31, ' ');
  line += text;
  line.resize(77, ' ');
  return line + category;
}

// Calls back after every line the tool reports, with the counts so far.
struct LineHook : launch::ToolProgress {
  std::function<void(const launch::ToolCounts&)> each;
  void update(const launch::ToolCounts& counts) override {
    if (each) each(counts);
  }
};

class CatalogToolFixture : public ::testing::Test {
 protected:
  CatalogToolFixture() : scratch("tools_test"), dir(scratch.root) {
    fs::copy_file(fs::path(MV_SOURCE_DIR) / "data/vol-idx.xdf", dir / "vol-idx.xdf");
    StartPc();
  }
  ~CatalogToolFixture() override {
    screen.reset();
    dos.reset();
  }

  // A fresh DOS and screen over the same directory, as a second run of a program has.
  // `fileIo`: the host's data calls (a fault-injecting one), none for the real ones.
  void StartPc(std::unique_ptr<vpc::ScreenBackend> backend = nullptr, vpc::HostFileIo* fileIo = nullptr) {
    screen.reset();
    dos.reset();
    vpc::DosConfig config;
    config.drives['C'] = vpc::DosDrive{dir.string(), false};
    for (const auto& [letter, drive] : moreDrives) config.drives[letter] = drive;
    config.fileIo = fileIo;
    dos = std::make_unique<vpc::Dos>(machine, std::move(config));
    if (!backend) {
      auto test = std::make_unique<vpc::TestScreenBackend>();
      keys = test.get();
      backend = std::move(test);
    } else {
      keys = nullptr;
    }
    screen = std::make_unique<vpc::Screen>(machine, std::move(backend));
    screen->startGraphics();
  }

  void Write(const std::string& name, const std::string& text) { vpc::test::spill(dir / name, text); }
  std::string Read(const std::string& name) const { return vpc::test::slurp(dir / name); }
  bool Exists(const std::string& name) const { return fs::exists(dir / name); }

  // Every card of the catalog, first to last.
  std::vector<Card> Catalog() {
    CardStore store(machine);
    CardLayout master = CardLayout::Build(kMasterCard);
    CardFile file;
    std::vector<Card> cards;
    if (store.OpenCardFile(file, "vol-idx.crd", master, kOpenExisting) != OpenStatus::kDone) {
      ADD_FAILURE() << "the catalog does not open";
      return cards;
    }
    for (store.MoveToCard(file, kMoveFirst); store.ReadCard(file) == CardStatus::kDone;
         store.MoveToCard(file, kMoveNext)) {
      Card c;
      master.GetText("filename", c.filename);
      master.GetText("size", c.size);
      master.GetText("date", c.date);
      master.GetText("text", c.text);
      master.GetText("catagory", c.catagory);
      master.GetText("directory", c.directory);
      cards.push_back(c);
    }
    store.CloseCardFile(file);
    return cards;
  }

  std::vector<std::string> FileNames() {
    std::vector<std::string> names;
    for (const Card& c : Catalog()) names.push_back(c.filename);
    return names;
  }

  vpc::test::TempDir scratch;
  fs::path dir;
  // Drives beside C: (a CD drive), for the next StartPc.
  std::map<char, vpc::DosDrive> moreDrives;
  vpc::ManualClock clock{vpc::DateTime{1995, 3, 14, 2, 13, 45, 27, 63}};
  vpc::Machine machine{clock};
  std::unique_ptr<vpc::Dos> dos;
  vpc::TestScreenBackend* keys = nullptr;  // null when the screen is not the test screen
  std::unique_ptr<vpc::Screen> screen;
};

}  // namespace mv::test
