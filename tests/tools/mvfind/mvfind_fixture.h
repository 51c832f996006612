#pragma once
// mvfind on a virtual PC for tests: the manual clock, DOS with drive C: on a scratch directory
// holding a catalog built through the index engine, and the test screen, whose keys arrive at
// machine times and whose every presented screen is kept for the test to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cards/card_store.h"
#include "index/index_engine.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/screen.h"
#include "platform/screen/test_backend.h"
#include "tests/catalog_builder.h"
#include "tests/dos_pc_fixture.h"
#include "tools/mvfind/finder.h"

namespace mv::test {

// The screen as it was presented each time it was flushed (at every wait for a key or a hold).
class RecordingScreen : public vpc::TestScreenBackend {
 public:
  void present(const vpc::CellGrid& cells, bool force) override {
    vpc::TestScreenBackend::present(cells, force);
    if (!force) return;
    std::string shown;
    for (int r = 0; r < vpc::kScreenRows; ++r) shown += cells.rowText(r) + "\n";
    if (shots.empty() || shots.back() != shown) shots.push_back(shown);
  }
  std::vector<std::string> shots;
};

inline const vpc::KeyEvent kTab = vpc::keyForChar(vpc::kCharTab);

class MvfindFixture : public DosPcFixture {
 protected:
  MvfindFixture() : DosPcFixture("mvfind_test") {
    StartBareDos();
    keys = new RecordingScreen;
    screen = std::make_unique<vpc::Screen>(machine, std::unique_ptr<vpc::ScreenBackend>(keys));
    finder = std::make_unique<Finder>(machine, *screen);
    start = clock.nowMicros();
  }
  ~MvfindFixture() override {
    finder.reset();
    screen.reset();
  }

  // The catalog in the current directory, through the index engine as the builders fill it.
  void BuildCatalog(const std::vector<CatalogCard>& cards) {
    CardStore store(machine);
    IndexEngine engine(store);
    test::BuildCatalog(engine, dir, cards);
  }


  // Keys the operator presses `seconds` after the start.
  void At(double seconds, std::initializer_list<vpc::KeyEvent> events) {
    for (const vpc::KeyEvent& k : events) keys->scheduleKey(start + uint64_t(seconds * 1e6), k);
  }
  void TypeAt(double seconds, const std::string& text) {
    for (char c : text) At(seconds, {vpc::keyForChar(uint8_t(c))});
  }
  // The menu's buttons, "File search" first: that many steps to the right, then Enter.
  void MenuAt(double seconds, int button) {
    for (int i = 0; i < button; ++i) At(seconds, {kTab});
    At(seconds, {vpc::kKeyEnter});
  }
  double Elapsed() { return double(clock.nowMicros() - start) / 1e6; }

  // The first presented screen that shows `text`, or empty.
  std::string ShotWith(const std::string& text) const {
    for (const std::string& s : keys->shots)
      if (s.find(text) != std::string::npos) return s;
    return {};
  }
  // Rows of the result list on a presented screen, trailing blanks dropped, empty rows left out.
  static std::vector<std::string> ListRows(const std::string& shot) {
    std::vector<std::string> rows;
    size_t at = 0;
    for (int r = 0; r < vpc::kScreenRows; ++r) {
      size_t end = shot.find('\n', at);
      std::string row = shot.substr(at, end - at);
      at = end + 1;
      if (r < ResultList::kTopRow || r >= ResultList::kFieldRow) continue;
      row.erase(row.find_last_not_of(' ') + 1);
      if (!row.empty()) rows.push_back(row);
    }
    return rows;
  }
  // The screen now, as the shots hold it.
  std::string Shown() const {
    std::string shown;
    for (int r = 0; r < vpc::kScreenRows; ++r) shown += screen->rowText(r) + "\n";
    return shown;
  }
  std::string Row(int row) const {
    std::string text = screen->rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  bool WorkFileLeft() const {
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().rfind("~LW~", 0) == 0) return true;
    return false;
  }

  RecordingScreen* keys = nullptr;
  std::unique_ptr<vpc::Screen> screen;
  std::unique_ptr<Finder> finder;
  uint64_t start = 0;
};

}  // namespace mv::test
