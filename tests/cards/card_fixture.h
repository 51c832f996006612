#pragma once
// A virtual PC with DOS over a temporary directory as drive C:, and a card store on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cards/card_store.h"
#include "cards/layouts.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_file_io.h"
#include "platform/machine/machine.h"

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

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  return ReadHostFile(fs::path(MV_SOURCE_DIR) / "tests/cards/fixtures" / name);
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

class CardFixture : public ::testing::Test {
 protected:
  CardFixture() {
    std::string pattern = (fs::temp_directory_path() / "cards_test.XXXXXX").string();
    dir = mkdtemp(pattern.data());
    StartDos();
  }
  ~CardFixture() override {
    store.reset();
    dos.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A fresh DOS (and store) over the same directory, as a program started again would have.
  void StartDos(CardStoreSettings settings = {}) {
    store.reset();
    dos.reset();
    vpc::DosConfig config;
    config.drives['C'] = vpc::DosDrive{dir.string(), false};
    config.fileIo = &io;
    dos = std::make_unique<vpc::Dos>(machine, std::move(config));
    store = std::make_unique<CardStore>(machine, settings);
  }

  // Entries of the directory, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A "master" card in the layout's record buffer.
  static void FillMaster(CardLayout& card, const std::string& filename, const std::string& text = "") {
    ClearCard(card);
    card.SetText("filename", filename);
    card.SetText("size", "1234");
    card.SetText("date", "01-02-95");
    card.SetText("text", text.empty() ? "about " + filename : text);
    card.SetText("catagory", "UTL");
    card.SetText("directory", "\\UTIL\\");
  }
  static std::string Filename(const CardLayout& card) {
    std::string name;
    card.GetText("filename", name);
    return name;
  }

  // Adds cards with these file names after the last card.
  void AddMasters(CardFile& file, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      store->MoveToCard(file, kMoveAfterLast);
      FillMaster(*file.layout, name);
      ASSERT_EQ(store->AddCard(file), CardStatus::kDone) << name;
    }
  }
  // File names of every card, first to last.
  std::vector<std::string> AllNames(CardFile& file) {
    std::vector<std::string> names;
    for (store->MoveToCard(file, kMoveFirst); store->ReadCard(file) == CardStatus::kDone;
         store->MoveToCard(file, kMoveNext)) {
      names.push_back(Filename(*file.layout));
    }
    return names;
  }

  fs::path dir;
  vpc::ManualClock clock{vpc::DateTime{1995, 3, 14, 2, 13, 45, 27, 63}};
  vpc::Machine machine{clock};
  FullDiskIo io;
  std::unique_ptr<vpc::Dos> dos;
  std::unique_ptr<CardStore> store;
  CardLayout master = CardLayout::Build(kMasterCard);
};

}  // namespace mv
