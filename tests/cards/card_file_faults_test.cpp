// Damaged files, short memory and a full disk.
#include <gtest/gtest.h>

#include "card_fixture.h"

namespace mv {
namespace {

constexpr const char* kCatalog = "C:\\VOL-IDX.CRD";
// The index follows 502 bytes and two 113-byte records, so it starts at 728. A different card
// count or record size moves it.
constexpr size_t kIndexAt = 502 + 2 * 113;  // of the two-card file below

class CardFaultTest : public CardFixture {
 protected:
  // A closed catalog with cards "A" and "B".
  std::vector<uint8_t> TwoCards() {
    // The file is closed before its bytes are read, so the result is a finished image that tests
    // can patch and write back. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    CardFile file;
    EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
    AddMasters(file, {"A", "B"});
    EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
    return ReadHostFile(dir / "vol-idx.crd");
  }

  // Takes DOS memory until only `leave` paragraphs are free.
  void LeaveMemory(uint16_t leave) {
    // Takes blocks of 0x1000 paragraphs (64 KB) until one is refused, then uses the largest size
    // reported by that refusal to take all but `leave`. With 2048 paragraphs left and `leave` 30
    // it takes 2018. The blocks are not freed here, and a failed ASSERT ends only this helper, not
    // the calling test.
    uint16_t segment = 0, largest = 0;
    while (dos->allocate(0x1000, segment, largest) == vpc::DosError::kNone) {}
    if (largest > leave) {
      ASSERT_EQ(dos->allocate(uint16_t(largest - leave), segment, largest), vpc::DosError::kNone);
    }
  }
};

TEST_F(CardFaultTest, DamagedHeadersAreRefusedAndLeaveNothingBehind) {
  const std::vector<uint8_t> good = TwoCards();
  struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  // Each entry breaks one thing in an otherwise good image; the numeric ones patch a single header
  // field, with values both too large and too small.
  const Damage cases[] = {
      {"cut to 10 bytes", [](auto& b) { b.resize(10); }},
      {"cut inside the layout", [](auto& b) { b.resize(300); }},
      {"cut inside the index area", [](auto& b) { b.resize(kIndexAt + 20); }},
      {"no signature", [](auto& b) { b[20] ^= 0xFF; }},
      {"index offset past the end", [](auto& b) { PutLe32(b, 4, 0x7FFFFFF0); }},
      {"index offset inside the layout", [](auto& b) { PutLe32(b, 4, 100); }},
      {"card count past the end", [](auto& b) { PutLe32(b, 8, 0xFFFFFFFF); }},
      {"picture count past the end", [](auto& b) { PutLe32(b, 12, 0x40000000); }},
      {"layout longer than the file", [](auto& b) { PutLe16(b, 32, 0xFFF0); }},
      {"layout shorter than its header", [](auto& b) { PutLe16(b, 32, 8); }},
  };
  for (const Damage& d : cases) {
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    WriteHostFile(dir / "vol-idx.crd", bytes);
    // kOpenOrCreate is included because a damaged file must be refused there too, not taken as
    // absent and replaced by a new one.
    for (uint16_t mode : {uint16_t(kOpenExisting), uint16_t(kOpenStoredLayout), uint16_t(kOpenOrCreate)}) {
      CardFile file;
      EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, mode), OpenStatus::kNotCardFile) << d.what << " mode " << mode;
      EXPECT_FALSE(file.IsOpen());
    }
    // The listing shows that no work file stays behind, and the byte comparison that the refused
    // open did not touch the catalog.
    EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"}) << d.what;
    EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), bytes) << d.what;
  }
}

TEST_F(CardFaultTest, EntriesNamingBytesOutsideTheRecordsAreNoCards) {
  std::vector<uint8_t> bytes = TwoCards();
  // The offsets lie far past the end, at the file header, and at 678, which is inside the record
  // area but too near its end: 113 bytes from there reach 791, beyond the index start at 728.
  for (uint32_t offset : {0xFFFFFF00u, 0u, 502u + 2 * 113 - 50}) {
    PutLe32(bytes, kIndexAt, offset);  // card 1's record
    WriteHostFile(dir / "vol-idx.crd", bytes);
    CardFile file;
    ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
    EXPECT_EQ(store->ReadCard(file), CardStatus::kNoCurrentCard) << offset;
    FillMaster(master, "OVER");
    EXPECT_EQ(store->WriteCard(file), CardStatus::kNoCurrentCard) << offset;
    // The bad entry still holds its place in the order, so one step forward reaches "B". Reading
    // it also replaces the "OVER" left in master by the refused write.
    store->MoveToCard(file, kMoveNext);
    ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
    EXPECT_EQ(Filename(master), "B");
    ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
    EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), bytes) << offset;
  }
}

TEST_F(CardFaultTest, AWorkFileNumberInTheFlagsIsLookedForAndLeftAlone) {
  std::vector<uint8_t> bytes = TwoCards();
  // The 3 stored here is the number in the work file's name, ~lw~3. While that file is absent the
  // open reports kNoWorkFile.
  PutLe16(bytes, 24, 0x0003);
  WriteHostFile(dir / "vol-idx.crd", bytes);
  CardFile file;
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kNoWorkFile);
  // Two bytes cannot be a valid work file, so the status changes to kNotCardFile; the file may
  // belong to something else and must be neither deleted nor rewritten.
  WriteHostFile(dir / "~lw~3", {7, 7});
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kNotCardFile);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"vol-idx.crd", "~lw~3"}));
  EXPECT_EQ(ReadHostFile(dir / "~lw~3"), (std::vector<uint8_t>{7, 7}));
}

TEST_F(CardFaultTest, ShortMemoryCopiesInSmallChunksAndNoMemoryIsAStatus) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  for (int i = 0; i < 40; ++i) AddMasters(file, {"F"});  // an index area of 552 bytes
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  const std::vector<uint8_t> before = ReadHostFile(dir / "vol-idx.crd");

  // 30 paragraphs are less than the 552-byte index area, so no single buffer can hold it and the
  // copy has to loop on both open and close.
  LeaveMemory(30);  // 480 bytes: the copy goes in 256-byte chunks
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  EXPECT_EQ(AllNames(file).size(), 40u);
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), before);

  StartDos();
  LeaveMemory(0);
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kNoMemory);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});
}

TEST_F(CardFaultTest, ACardOpMissingItsBufferSaysNotEnoughMemory) {
  TwoCards();
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  // Memory is taken only after the open has succeeded, so the failures below come from the card
  // operations themselves.
  LeaveMemory(0);
  EXPECT_EQ(store->ReadCard(file), CardStatus::kNoMemory);
  FillMaster(master, "C");
  EXPECT_EQ(store->AddCard(file), CardStatus::kNoMemory);
  // A failed add must not count the card, or the counter would promise a record that was never
  // stored.
  EXPECT_EQ(file.counters.cards, 2u);
  // The close gives up the read-ahead memory and can copy with it.
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});
}

TEST_F(CardFaultTest, AFullDiskIsAWriteFailureThatChangesNothing) {
  // Creating: a partly written file goes again.
  io.budget = 100;
  // The budget of 100 runs out before the 502 bytes that precede the first record, so creation
  // stops partway.
  CardFile file;
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kCreateWriteFailed);
  EXPECT_TRUE(Listing().empty());

  io.budget = -1;
  const std::vector<uint8_t> good = TwoCards();
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  store->MoveToCard(file, kMoveAfterLast);
  FillMaster(master, "C");
  // Set after the open so that only the add is limited; 50 is less than one 113-byte record.
  io.budget = 50;
  EXPECT_EQ(store->AddCard(file), CardStatus::kWriteFailed);
  EXPECT_EQ(file.counters.cards, 2u);
  // With nothing left to write, the close cannot put the index back into the catalog, so the work
  // file has to survive.
  io.budget = 0;
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kWriteFailed);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"vol-idx.crd", "~lw~1"}));  // it keeps the index

  io.budget = -1;
  // The work file and the catalog are both reset by hand, so the last open starts from the good
  // image and not from what the failed close left.
  fs::remove(dir / "~lw~1");
  WriteHostFile(dir / "vol-idx.crd", good);
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  EXPECT_EQ(AllNames(file), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

}  // namespace
}  // namespace mv
