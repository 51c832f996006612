// Thousands of adds, changes and deletes against an in-memory model; after every step both index
// files are walked whole and every card is checked against the node its "_IDX" field names.
#include <random>

#include "index_fixture.h"
#include "index/index_key.h"
#include "index/tree_check.h"

namespace mv {
namespace {

// What one index should hold: per key, its entries in key order (the tree node first, then its
// chain newest first) with their equal counts.
class IndexModel {
 public:
  struct Entry {
    StampBytes stamp;
    uint32_t count;
  };
  // A duplicate goes right behind the tree node and takes over its old count, and the tree node's
  // count then rises by one. Adding A, B and C under one key gives A0, then A1 B0, then A2 C1 B0.
  void Add(const std::string& key, const StampBytes& stamp) {
    auto& group = groups_[key];
    if (group.empty()) {
      group.push_back({stamp, 0});
    } else {
      group.insert(group.begin() + 1, {stamp, group[0].count});
      ++group[0].count;
    }
  }
  // Counts are not worked out anew after a removal. From A2 C1 B0, removing B leaves A2 C0,
  // removing C leaves A2 B0, and removing A makes C the tree node with its count unchanged: C1 B0.
  void Remove(const std::string& key, const StampBytes& stamp) {
    auto& group = groups_[key];
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i].stamp != stamp) continue;
      if (i > 0 && i + 1 == group.size()) group[i - 1].count = 0;  // a chain's last node went
      group.erase(group.begin() + long(i));
      break;
    }
    // This also drops the empty group that the lookup above creates for an unknown key.
    if (group.empty()) groups_.erase(key);
  }
  bool Has(const std::string& key) const { return groups_.count(key) != 0; }
  // The key after `key`, or "" when it is the last.
  std::string After(const std::string& key) const {
    // The search is for the first greater key, so `key` itself need not be in the model.
    auto it = groups_.upper_bound(key);
    return it == groups_.end() ? "" : it->first;
  }
  std::vector<std::tuple<std::string, StampBytes, uint32_t>> InOrder() const {
    std::vector<std::tuple<std::string, StampBytes, uint32_t>> out;
    for (const auto& [key, group] : groups_)
      for (const Entry& e : group) out.emplace_back(key, e.stamp, e.count);
    return out;
  }

 private:
  std::map<std::string, std::vector<Entry>> groups_;  // std::string orders bytes as unsigned
};

class RandomTest : public IndexFixture {
 protected:
  struct Card {
    std::string filename, category;
  };

  void SetUp() override {
    // The definition has to be in the directory before the open, which is given its path.
    WriteDefinition("vol-idx.xdf", CatalogDefinition());
    ASSERT_EQ(Open(file), IndexStatus::kDone);
  }
  void TearDown() override {
    // A test that stopped at a failed assertion can still have the file open, and it must be
    // closed while the engine exists.
    if (file.IsOpen()) {
      EXPECT_EQ(Close(file), IndexStatus::kDone);
    }
  }

  std::string RandomName() {
    static const char* kExt[] = {".zip", ".ARJ", ".txt", ""};
    // There are 300 numbers and 4 endings, so at most 1200 different names, and an add often meets
    // one already taken. Half the names go through MakeKey first, so cards hold both raw and key
    // forms.
    std::string name = "f" + std::to_string(rng() % 300) + kExt[rng() % 4];
    if (rng() % 2) name = MakeKey(name, 12);
    return name;
  }
  std::string RandomCategory() {
    // With so few categories the second index gets long chains: 150 cards over 8 values are about
    // 19 each.
    static const char* kCats[] = {"UTL", "gam", "DOC", "Snd", "GFX", "", "ZZ", "A"};
    return kCats[rng() % 8];
  }

  // Positions the card file on a random card through the file name index and reads it.
  bool PickCard(StampBytes& stamp) {
    if (cards.empty()) return false;
    auto it = cards.begin();
    std::advance(it, long(rng() % cards.size()));
    // The stamp identifies the card in the model, because its name and category may change.
    stamp = it->first;
    IndexStatus s;
    engine->RMS_LOOKUP_INDEX(0, file, "filename", it->second.filename, s);
    EXPECT_EQ(s, IndexStatus::kDone);
    EXPECT_EQ(store->ReadCard(file), CardStatus::kDone);
    return true;
  }
  bool NameTaken(const std::string& name, const StampBytes* except = nullptr) {
    // Names are compared as keys, since different spellings can give the same key. `except` leaves
    // out the card being changed, which may keep its own name.
    for (const auto& [stamp, card] : cards)
      if ((!except || stamp != *except) && MakeKey(card.filename, 12) == MakeKey(name, 12)) return true;
    return false;
  }

  void AddOne() {
    std::string name = RandomName(), category = RandomCategory();
    std::string message;
    IndexStatus s = Add(file, name, category, &message);
    // The model is still as it was before the call, so it can tell whether the name was taken.
    // After a refusal it stays unchanged, and the next VerifyAll then proves that the files did
    // too.
    if (NameTaken(name)) {
      ASSERT_EQ(s, IndexStatus::kDuplicate);
      ASSERT_EQ(message, "filename");
      return;
    }
    ASSERT_EQ(s, IndexStatus::kDone);
    CardStamp stamp;
    ASSERT_EQ(store->GetCardStamp(file, stamp), CardStatus::kDone);
    // Stamps are the model's map keys, so a repeated one would silently overwrite another card.
    ASSERT_EQ(cards.count(stamp.bytes), 0u) << "stamps must differ";
    cards[stamp.bytes] = {name, category};
    names.Add(MakeKey(name, 12), stamp.bytes);
    categories.Add(MakeKey(category, 3), stamp.bytes);
  }

  void ChangeOne() {
    StampBytes stamp;
    if (!PickCard(stamp)) return;
    Card before = cards[stamp], after = before;
    // Each field is redrawn half the time, so about a quarter of the changes write the card back
    // as it was.
    if (rng() % 2) after.filename = RandomName();
    if (rng() % 2) after.category = RandomCategory();
    file.layout->SetText("filename", after.filename);
    file.layout->SetText("catagory", after.category);
    IndexStatus s;
    std::string message;
    engine->RMS_CHANGE_CARD(file, s, message);
    if (NameTaken(after.filename, &stamp)) {
      ASSERT_EQ(s, IndexStatus::kDuplicate);
      return;
    }
    ASSERT_EQ(s, IndexStatus::kDone);
    // The raw texts are stored even if their keys stay the same, because VerifyAll compares the
    // file name exactly as written.
    cards[stamp] = after;
    for (auto [model, old, now, length] : {std::tuple{&names, before.filename, after.filename, 12},
                                           {&categories, before.category, after.category, 3}}) {
      // An entry whose key stays the same must keep its place in the chain. Removing and adding it
      // would move it: B in A2 C1 B0 would end up in A3 B2 C0.
      if (MakeKey(old, length) == MakeKey(now, length)) continue;
      model->Remove(MakeKey(old, length), stamp);
      model->Add(MakeKey(now, length), stamp);
    }
  }

  void DeleteOne() {
    StampBytes stamp;
    if (!PickCard(stamp)) return;
    Card gone = cards[stamp];
    std::string following = names.After(MakeKey(gone.filename, 12));
    IndexStatus s;
    std::string message;
    engine->RMS_DELETE_INDEX(file, s, message);
    ASSERT_EQ(s, IndexStatus::kDone);
    cards.erase(stamp);
    names.Remove(MakeKey(gone.filename, 12), stamp);
    categories.Remove(MakeKey(gone.category, 3), stamp);
    // The card file is on the card that follows in file name order.
    if (!following.empty()) {
      // The layout still holds the deleted card until this read. When the deleted name was the
      // last one there is no following card, and the position is not checked.
      ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
      EXPECT_EQ(MakeKey(Field(*file.layout, "filename"), 12), following);
    }
  }

  // A fatal assertion only leaves this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE. Besides comparing, it records which node holds each stamp, for the
  // check of the cards' own fields.
  void Verify(const char* indexFile, uint8_t keyLength, const IndexModel& model,
              std::map<StampBytes, uint32_t>& nodeOf) {
    Bytes image = ReadHostFile(dir / indexFile);
    IndexTreeCheck v(image, keyLength);
    ASSERT_EQ(v.Check(), "") << indexFile;
    auto expected = model.InOrder();
    // Equal sizes are needed before the loop indexes both lists with one counter.
    ASSERT_EQ(v.InOrder().size(), expected.size()) << indexFile;
    for (size_t i = 0; i < expected.size(); ++i) {
      const VerifiedEntry& e = v.InOrder()[i];
      ASSERT_EQ(e.key, std::get<0>(expected[i])) << indexFile << " entry " << i;
      ASSERT_EQ(e.stamp, std::get<1>(expected[i])) << indexFile << " entry " << i;
      ASSERT_EQ(e.equalCount, std::get<2>(expected[i])) << indexFile << " entry " << i;
      nodeOf[e.stamp] = e.offset;
    }
    deepest = std::max(deepest, v.Depth());
  }

  void VerifyAll() {
    // The files as other programs see them once the changes are shared.
    ASSERT_EQ(store->ShareChanges(file), CardStatus::kDone);
    std::map<StampBytes, uint32_t> nameNode, categoryNode;
    ASSERT_NO_FATAL_FAILURE(Verify("vol-idx.x01", 12, names, nameNode));
    ASSERT_NO_FATAL_FAILURE(Verify("vol-idx.x02", 3, categories, categoryNode));
    // Every card's "_IDX" fields name the nodes that carry its stamp.
    CardLayout reader = CardLayout::Build(kMasterCard);
    size_t seen = 0;
    CardLayout* inUse = file.layout;
    // Cards are read into a separate layout, so the one in use keeps its contents. It must be put
    // back before `reader` goes out of scope.
    file.layout = &reader;
    for (store->MoveToCard(file, kMoveFirst); store->ReadCard(file) == CardStatus::kDone;
         store->MoveToCard(file, kMoveNext)) {
      CardStamp stamp;
      ASSERT_EQ(store->GetCardStamp(file, stamp), CardStatus::kDone);
      ASSERT_EQ(cards.count(stamp.bytes), 1u);
      // A stamp absent from the map would give 0 here.
      EXPECT_EQ(uint32_t(Long(reader, "filename_IDX")), nameNode[stamp.bytes]);
      EXPECT_EQ(uint32_t(Long(reader, "catagory_IDX")), categoryNode[stamp.bytes]);
      EXPECT_EQ(Field(reader, "filename"), cards[stamp.bytes].filename);
      ++seen;
    }
    file.layout = inUse;
    // The loop ends at any read that is not kDone, so only this count shows that it reached every
    // card and did not stop early.
    ASSERT_EQ(seen, cards.size());
  }

  // Steps through an index with the engine, forward and back, duplicates included and skipped,
  // and compares the cards reached with the model's order.
  void WalkMatches(const char* keyName, const IndexModel& model) {
    for (bool skip : {false, true}) {
      std::vector<StampBytes> expected;
      std::string lastKey;
      bool first = true;
      for (const auto& [key, stamp, count] : model.InOrder()) {
        // When skipping, only the first entry of each key, its tree node, is expected. `first` is
        // needed because an empty first key would equal the initial `lastKey` and be left out.
        if (!skip || first || key != lastKey) expected.push_back(stamp);
        lastKey = key;
        first = false;
      }
      const uint16_t flags = skip ? kMoveSkipDuplicates : 0;
      for (bool forward : {true, false}) {
        std::vector<StampBytes> reached;
        // On an empty index the first move does not give kDone, so nothing is collected, which
        // matches the empty expectation.
        Moved m = Move(file, forward ? kIndexFirst : kIndexLast, flags, keyName);
        while (m.result == IndexStatus::kDone) {
          CardStamp stamp;
          ASSERT_EQ(store->GetCardStamp(file, stamp), CardStatus::kDone);
          reached.push_back(stamp.bytes);
          m = Move(file, forward ? kIndexNext : kIndexPrevious, flags, keyName);
          if (m.position != PositionStatus::kMoved) break;  // the end: the same entry again
        }
        // Both directions are held to one list, so moving back with duplicates skipped must also
        // land on each key's tree node, not on the end of its chain.
        if (!forward) std::reverse(reached.begin(), reached.end());
        ASSERT_EQ(reached, expected) << keyName << (forward ? " forward" : " back") << (skip ? " skipping" : "");
      }
    }
  }

  // The fixed seed makes a build repeat the same steps, so a failure comes back at the step number
  // in the trace.
  std::mt19937 rng{20240611};
  CardFile file;
  std::map<StampBytes, Card> cards;
  IndexModel names, categories;
  uint32_t deepest = 0;
};

TEST_F(RandomTest, AddsChangesAndDeletesKeepEveryInvariant) {
  constexpr int kSteps = 3000;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Grow to about 150 cards first, then hover there.
    unsigned roll = rng() % 100;
    // Below 150 cards the shares are 60 adds, 33 changes and 7 deletes in a hundred, and from 150
    // on 34, 33 and 33. A roll of 70 is thus a change while growing and a delete afterwards.
    unsigned addShare = cards.size() < 150 ? 60 : 34;
    if (roll < addShare) ASSERT_NO_FATAL_FAILURE(AddOne());
    else if (roll < addShare + 33) ASSERT_NO_FATAL_FAILURE(ChangeOne());
    else ASSERT_NO_FATAL_FAILURE(DeleteOne());
    // This happens at steps 499, 999 and so on up to 2999, six times in all, and the VerifyAll
    // below then checks the reopened files.
    if (step % 500 == 499) {  // the indexes survive a close and an open
      ASSERT_EQ(Close(file), IndexStatus::kDone);
      ASSERT_EQ(Open(file, kOpenExisting), IndexStatus::kDone);
    }
    ASSERT_NO_FATAL_FAILURE(VerifyAll());
    // The walks move the card file's position. Changes and deletes are not disturbed, since
    // PickCard looks its card up again.
    if (step % 100 == 0) {
      ASSERT_NO_FATAL_FAILURE(WalkMatches("catagory", categories));
      ASSERT_NO_FATAL_FAILURE(WalkMatches("filename", names));
    }
  }
  // This guards against a run that passes only because the catalog stayed small.
  EXPECT_GT(cards.size(), 50u);
  // The greatest depth goes into the test report and is not itself checked.
  RecordProperty("deepest", int(deepest));
}

}  // namespace
}  // namespace mv
