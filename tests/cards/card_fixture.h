#pragma once
// A virtual PC with DOS over a temporary directory as drive C:, and a card store on it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cards/card_store.h"
#include "tests/dos_pc_fixture.h"

namespace mv {

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  return ReadHostFile(fs::path(MV_SOURCE_DIR) / "tests/cards/fixtures" / name);
}

class CardFixture : public DosPcFixture {
 protected:
  CardFixture() : DosPcFixture("cards_test") { StartDos(); }
  ~CardFixture() override { store.reset(); }

  // A fresh DOS (and store) over the same directory, as a program started again would have.
  void StartDos(CardStoreSettings settings = {}) {
    store.reset();
    StartBareDos();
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
    FillMasterCard(card, filename, text.empty() ? "about " + filename : text, "UTL");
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

  std::unique_ptr<CardStore> store;
};

}  // namespace mv
