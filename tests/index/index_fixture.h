/*
 * Expected index files are built by appending to one byte vector: HeaderImage starts it and each
 * Append adds one node record, so the order of the calls is the order in the file. The fixture
 * turns engine calls that report through reference arguments into functions that return the
 * outcome, so a test can compare it in one expression. Those functions share one store and one
 * engine, and a card file needs its layout set before Add can fill it.
 */
#pragma once
// A virtual PC with DOS over a temporary directory as drive C:, a card store and an index engine
// on it, and the file builders the index tests compare against.
#include <memory>
#include <string>
#include <vector>

#include "cards/card_store.h"
#include "index/index_engine.h"
#include "tests/dos_pc_fixture.h"

namespace mv {

using Bytes = std::vector<uint8_t>;

// File images spelled out byte by byte, independent of the engine's encoders.
inline void Le32(Bytes& b, uint32_t v) {
  // The lowest byte goes first whatever the host's own order is: 0x0104 becomes 04 01 00 00.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Exactly `size` bytes are written. A shorter text is filled up with zeros, a longer one is cut,
// and one that fills the field gets no closing zero.
inline void Text(Bytes& b, const std::string& s, size_t size) {
  for (size_t i = 0; i < size; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}
// The parts add up to 51 bytes: a zero byte, 25 of name, the key length, eight zeros and four
// 32-bit numbers.
inline Bytes HeaderImage(const std::string& name, uint8_t keyLength, uint32_t root, uint32_t end, uint32_t freeHead,
                         uint32_t count) {
  Bytes b{0};
  Text(b, name, 25);
  b.push_back(keyLength);
  Text(b, "", 8);
  Le32(b, root);
  Le32(b, end);
  Le32(b, freeHead);
  Le32(b, count);
  return b;
}
struct NodeImage {
  uint32_t up = 0, left = 0, right = 0, next = 0, leftHeight = 0, rightHeight = 0, count = 0;
  uint8_t stamp = 0;  // first stamp byte; the tests' stamps are that byte and seven zeros
  std::string key;
};
inline void Append(Bytes& b, uint8_t keyLength, const NodeImage& n) {
  // The leading byte counts the whole record, itself included: 1 + 28 for the links and counts + 8
  // for the stamp + 1 + (keyLength + 1). A key length of 12 gives 51, one of 3 gives 42.
  b.push_back(uint8_t(keyLength + 39));
  for (uint32_t v : {n.up, n.left, n.right, n.next, n.leftHeight, n.rightHeight, n.count}) Le32(b, v);
  b.push_back(n.stamp);
  Text(b, "", 7);
  b.push_back(keyLength);
  // The field is one byte longer than the key length, so even a full-length key ends in a zero.
  Text(b, n.key, keyLength + 1u);
}

class IndexFixture : public DosPcFixture {
 protected:
  IndexFixture() : DosPcFixture("index_test") {
    StartBareDos();
    store = std::make_unique<CardStore>(machine);
    engine = std::make_unique<IndexEngine>(*store);
  }
  // The engine was built on the store and the store on the base class's machine, so they go in the
  // reverse order, before the base class is torn down.
  ~IndexFixture() override {
    engine.reset();
    store.reset();
  }

  // Writes a definition file into the directory.
  void WriteDefinition(const std::string& name, const IndexDefinition& d) { WriteHostFile(dir / name, d.Encode()); }
  // The catalog's keys: file name (unique) first, category last.
  static IndexDefinition CatalogDefinition(uint8_t nameLength = 12, uint8_t categoryLength = 3) {
    IndexDefinition d;
    d.keys.push_back(KeyDefinition{kKeyUnique, "X01", "filename", nameLength});
    // This spelling is the field's name wherever the tests set, read or move by it, so it can only
    // change in all those places together.
    d.keys.push_back(KeyDefinition{0, "X02", "catagory", categoryLength});
    return d;
  }

  static void FillMaster(CardLayout& card, const std::string& filename, const std::string& category) {
    FillMasterCard(card, filename, "about " + filename, category);
  }
  static std::string Field(const CardLayout& card, const char* name) {
    std::string v;
    card.GetText(name, v);
    return v;
  }
  static int32_t Long(const CardLayout& card, const char* name) {
    int32_t v = -1;
    card.GetLong(name, v);
    return v;
  }

  IndexStatus Open(CardFile& file, uint16_t mode = kOpenOrCreate, const char* card = "C:\\VOL-IDX.CRD",
                   const char* index = "C:\\VOL-IDX.XDF") {
    IndexStatus s = IndexStatus::kDone;
    engine->OPEN_INDEXED_CARDFILE(mode, file, card, index, master, s);
    return s;
  }
  IndexStatus Close(CardFile& file) {
    IndexStatus s = IndexStatus::kDone;
    engine->RMS_CLOSE_CARDFILE(file, s);
    return s;
  }
  IndexStatus Add(CardFile& file, const std::string& name, const std::string& category, std::string* message = nullptr) {
    FillMaster(*file.layout, name, category);
    IndexStatus s = IndexStatus::kDone;
    std::string m;
    engine->RMS_ADD_ITEM(file, s, m);
    if (message) *message = m;
    return s;
  }
  struct Moved {
    IndexStatus result = IndexStatus::kDone;
    PositionStatus position = PositionStatus::kMoved;
    std::string key;
  };
  Moved Move(CardFile& file, uint16_t mode, uint16_t flags, const std::string& keyName, const std::string& key = "") {
    // The key goes in and out through the same member: it holds the search key before the call and
    // whatever the engine left there afterwards.
    Moved m;
    m.key = key;
    engine->RMS_MOVE_IN_INDEXED_CARDFILE(mode, flags, file, keyName, m.result, m.position, m.key);
    return m;
  }

  std::unique_ptr<CardStore> store;
  std::unique_ptr<IndexEngine> engine;
};

}  // namespace mv
