#include "cards/card_recovery.h"

#include <gtest/gtest.h>

#include "card_fixture.h"

namespace mv {
namespace {

constexpr const char* kCatalog = "C:\\VOL-IDX.CRD";

class CardRecoveryTest : public CardFixture {
 protected:
  // A catalog with card "A", then a program that adds these cards and stops without closing.
  void StoppedWhileAdding(std::initializer_list<const char*> names) {
    CardFile file;
    ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
    AddMasters(file, {"A"});
    ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
    {
      CardFile stopped;
      ASSERT_EQ(store->OpenCardFile(stopped, kCatalog, master, kOpenExisting), OpenStatus::kDone);
      AddMasters(stopped, names);
    }
    StartDos();  // the program is gone; its DOS handles with it
  }
  RecoveryResult Recover(std::string_view work = {}) { return RecoverCardFile(store->dos(), kCatalog, work); }
  std::vector<std::string> Cards() {
    CardFile file;
    EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
    std::vector<std::string> names = AllNames(file);
    EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
    return names;
  }
};

TEST_F(CardRecoveryTest, AStoppedProgramsFileIsMadeWholeFromItsWorkFile) {
  StoppedWhileAdding({"B", "C"});
  EXPECT_EQ(Listing(), (std::vector<std::string>{"vol-idx.crd", "~lw~1"}));
  CardFile file;
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kNotCardFile);

  RecoveryResult r = Recover();
  EXPECT_EQ(r.status, RecoveryStatus::kRecovered) << DescribeRecovery(r, kCatalog);
  EXPECT_EQ(r.workFile, "C:\\~LW~1");
  EXPECT_EQ(r.cards, 3u);
  EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});
  EXPECT_EQ(Cards(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Recover().status, RecoveryStatus::kNoWorkFile);
}

TEST_F(CardRecoveryTest, AWorkFileThatDoesNotFitTheHeaderIsRefused) {
  StoppedWhileAdding({"B", "C"});
  const std::vector<uint8_t> card = ReadHostFile(dir / "vol-idx.crd");
  const std::vector<uint8_t> work = ReadHostFile(dir / "~lw~1");
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>& card, std::vector<uint8_t>& work)> damage;
  };
  const Case cases[] = {
      {"a byte short", [](auto&, auto& w) { w.pop_back(); }},
      {"one card more in the header", [](auto& c, auto&) { PutLe32(c, 8, GetLe32(c, 8) + 1); }},
      {"a record past the index offset", [](auto&, auto& w) { PutLe32(w, 12, 502 + 3 * 113); }},
      {"a record off its place", [](auto&, auto& w) { PutLe32(w, 12, 502 + 7); }},
      {"no end slot", [](auto&, auto& w) { w[36] = 0; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> cardBytes = card, workBytes = work;
    c.damage(cardBytes, workBytes);
    WriteHostFile(dir / "vol-idx.crd", cardBytes);
    WriteHostFile(dir / "~lw~1", workBytes);
    EXPECT_EQ(Recover().status, RecoveryStatus::kNoFit) << c.what;
    EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), cardBytes) << c.what;
    EXPECT_EQ(ReadHostFile(dir / "~lw~1"), workBytes) << c.what;
  }
  WriteHostFile(dir / "vol-idx.crd", {1, 2, 3});
  EXPECT_EQ(Recover().status, RecoveryStatus::kNotCardFile);
  fs::remove(dir / "vol-idx.crd");
  EXPECT_EQ(Recover().status, RecoveryStatus::kNotCardFile);
}

// Stopped after the new card's entry went into the work file, before the header counted it: the
// header is the one before that add. Also stopped with the entry's place opened at the end but
// the entry not yet written.
TEST_F(CardRecoveryTest, AStopInTheMiddleOfAnAddLosesOnlyThatCard) {
  StoppedWhileAdding({"B", "C"});
  std::vector<uint8_t> card = ReadHostFile(dir / "vol-idx.crd");
  const std::vector<uint8_t> work = ReadHostFile(dir / "~lw~1");
  PutLe32(card, 4, GetLe32(card, 4) - 113);
  PutLe32(card, 8, GetLe32(card, 8) - 1);
  std::vector<uint8_t> gapOpened = work;
  // The tail moved up by one entry; the gap still holds the start of the tail as it was.
  std::copy(work.begin() + 36, work.begin() + 48, gapOpened.begin() + 24);
  // The work file grown by an entry's room at its end, before anything moved.
  std::vector<uint8_t> roomMade = work;
  roomMade.erase(roomMade.begin() + 24, roomMade.begin() + 36);
  roomMade.insert(roomMade.end(), 12, 0);
  for (const auto& [what, workBytes] : {std::pair{"entry written", work}, std::pair{"place opened", gapOpened},
                                        std::pair{"room made", roomMade}}) {
    WriteHostFile(dir / "vol-idx.crd", card);
    WriteHostFile(dir / "~lw~1", workBytes);
    RecoveryResult r = Recover();
    EXPECT_EQ(r.status, RecoveryStatus::kRecovered) << what << ": " << DescribeRecovery(r, kCatalog);
    EXPECT_TRUE(r.cardInFlightLeftOut) << what;
    EXPECT_EQ(Cards(), (std::vector<std::string>{"A", "B"})) << what;
  }
}

// A work file that crosses a page boundary: the bytes after a new entry's place move up a page
// at a time, the highest first, so a stop can leave the first page as it was and the next one
// moved. Each stop gives back the index area before the add, byte for byte.
TEST_F(CardRecoveryTest, AStopWhileTheIndexAreaMovesUpAPageAtATimeLosesOnlyThatCard) {
  // The 340th card's entry goes in at 12 x 339 = 4068; the 72 bytes after it move across 4096.
  constexpr size_t kCards = 340, kEntryAt = 12 * (kCards - 1);
  std::vector<std::string> names;
  {
    CardFile stopped;
    ASSERT_EQ(store->OpenCardFile(stopped, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
    for (size_t i = 0; i < kCards; ++i) {
      names.push_back("N" + std::to_string(i));
      store->MoveToCard(stopped, kMoveAfterLast);
      FillMaster(*stopped.layout, names.back());
      ASSERT_EQ(store->AddCard(stopped), CardStatus::kDone);
    }
  }
  StartDos();
  names.pop_back();
  // The header from before the last add, and the index area it describes. The password block
  // gets bytes of its own, so that 12 bytes taken out at the wrong place show.
  std::vector<uint8_t> card = ReadHostFile(dir / "vol-idx.crd");
  PutLe32(card, 4, GetLe32(card, 4) - 113);
  PutLe32(card, 8, GetLe32(card, 8) - 1);
  std::vector<uint8_t> added = ReadHostFile(dir / "~lw~1");
  for (size_t i = added.size() - 64; i < added.size(); ++i) added[i] = uint8_t(i);
  std::vector<uint8_t> before = added;
  before.erase(before.begin() + kEntryAt, before.begin() + kEntryAt + 12);
  ASSERT_EQ(before.size(), 4140u);

  // Moved from `boundary` on; below it the bytes are as they were (the room at the end is zeros).
  auto movedFrom = [&](size_t boundary) {
    std::vector<uint8_t> work = before;
    work.resize(added.size(), 0);
    std::copy(added.begin() + ptrdiff_t(boundary), added.end(), work.begin() + ptrdiff_t(boundary));
    return work;
  };
  const std::pair<const char*, std::vector<uint8_t>> stops[] = {
      {"room made", movedFrom(added.size())},
      {"moved from the page boundary", movedFrom(4096)},
      {"moved from 4088 (short of memory, 8 bytes at a time)", movedFrom(4088)},
      {"moved from 4104 (the same)", movedFrom(4104)},
      {"entry written", added},
  };
  for (const auto& [what, work] : stops) {
    WriteHostFile(dir / "vol-idx.crd", card);
    WriteHostFile(dir / "~lw~1", work);
    RecoveryResult r = Recover();
    ASSERT_EQ(r.status, RecoveryStatus::kRecovered) << what << ": " << DescribeRecovery(r, kCatalog);
    EXPECT_TRUE(r.cardInFlightLeftOut) << what;
    const std::vector<uint8_t> fixed = ReadHostFile(dir / "vol-idx.crd");
    const ptrdiff_t area = ptrdiff_t(GetLe32(card, 4));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), fixed.begin() + area, fixed.end())) << what;
    EXPECT_EQ(Cards(), names) << what;
  }
}

// Stopped while opening the file: the work file was made, its copy of the index area not done.
// The card file holds the whole area itself; the work file is left alone (a program may be
// opening the file right now). A work file that is not the start of that area still fits nothing.
TEST_F(CardRecoveryTest, AStopWhileOpeningLeavesTheCardFileWhole) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A", "B"});
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  const std::vector<uint8_t> card = ReadHostFile(dir / "vol-idx.crd");
  const std::vector<uint8_t> area(card.begin() + GetLe32(card, 4), card.end());
  for (size_t copied : {size_t(0), size_t(13), area.size() - 1}) {
    WriteHostFile(dir / "~lw~1", std::vector<uint8_t>(area.begin(), area.begin() + ptrdiff_t(copied)));
    RecoveryResult r = Recover();
    EXPECT_EQ(r.status, RecoveryStatus::kAlreadyWhole) << copied << ": " << DescribeRecovery(r, kCatalog);
    EXPECT_TRUE(r.workFileCutShort) << copied;
    EXPECT_EQ(r.workFile, "C:\\~LW~1") << copied;
    EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), card) << copied;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"vol-idx.crd", "~lw~1"})) << copied;
  }
  std::vector<uint8_t> other(area.begin(), area.begin() + 13);
  other[12] ^= 1;
  WriteHostFile(dir / "~lw~1", other);
  EXPECT_EQ(Recover().status, RecoveryStatus::kNoFit);
  EXPECT_EQ(Cards(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(CardRecoveryTest, SeveralFittingWorkFilesWaitForTheOperatorToNameOne) {
  StoppedWhileAdding({"B"});
  fs::copy_file(dir / "~lw~1", dir / "~lw~a1");
  WriteHostFile(dir / "~lw~zz", {1});  // no work file's name: not looked at
  RecoveryResult r = Recover();
  EXPECT_EQ(r.status, RecoveryStatus::kSeveral);
  EXPECT_EQ(r.fitting, (std::vector<std::string>{"C:\\~LW~1", "C:\\~LW~A1"}));
  EXPECT_EQ(Recover("~LW~9").status, RecoveryStatus::kNoWorkFile);
  r = Recover("~lw~a1");
  EXPECT_EQ(r.status, RecoveryStatus::kRecovered) << DescribeRecovery(r, kCatalog);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"vol-idx.crd", "~lw~1", "~lw~zz"}));
  EXPECT_EQ(Cards(), (std::vector<std::string>{"A", "B"}));
  // The other copy now matches what the card file holds, and is left to the operator.
  r = Recover();
  EXPECT_EQ(r.status, RecoveryStatus::kAlreadyWhole);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"vol-idx.crd", "~lw~1", "~lw~zz"}));
}

TEST_F(CardRecoveryTest, ACloseThatFailedOnAFullDiskIsRecoveredOnceThereIsRoom) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A", "B"});
  io.budget = 0;
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kWriteFailed);
  EXPECT_EQ(Recover().status, RecoveryStatus::kWriteFailed);
  io.budget = -1;
  EXPECT_EQ(Recover().status, RecoveryStatus::kRecovered);
  EXPECT_EQ(Cards(), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace mv
