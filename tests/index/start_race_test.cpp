// A reader that opens the catalog while a builder starts never takes the builder's log from under
// it: only a program holding the catalog for changes applies a log or takes an empty one away, so
// every add the builder was told is done is still there after it is killed and cardfix has run.
#include <atomic>
#include <thread>

#include "cards/card_recovery.h"
#include "cards/commit_log.h"
#include "cards/writer_lock.h"
#include "index_fixture.h"

namespace mv {
namespace {

// A program of its own (a machine, its DOS on the fixture's directory, a store and an engine),
// as a door on another line or a builder started by a script has.
struct Program {
  Program(const fs::path& dir, uint32_t lockWaitMillis) {
    vpc::DosConfig config;
    config.drives['C'] = vpc::DosDrive{dir.string(), false};
    config.lockWaitMillis = lockWaitMillis;
    dos = std::make_unique<vpc::Dos>(machine, std::move(config));
    store = std::make_unique<CardStore>(machine);
    engine = std::make_unique<IndexEngine>(*store);
  }
  // Gone without its close, as a program killed is: its files close and their locks go.
  ~Program() {
    file = CardFile{};
    engine.reset();
    store.reset();
    dos.reset();
  }
  IndexStatus Open(uint16_t mode) {
    IndexStatus s = IndexStatus::kDone;
    engine->OPEN_INDEXED_CARDFILE(mode, file, "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master, s);
    return s;
  }
  IndexStatus Close() {
    IndexStatus s = IndexStatus::kDone;
    engine->RMS_CLOSE_CARDFILE(file, s);
    return s;
  }
  IndexStatus Add(const std::string& name) {
    FillMasterCard(*file.layout, name, "about " + name, "UTL");
    IndexStatus s = IndexStatus::kDone;
    std::string message;
    engine->RMS_ADD_ITEM(file, s, message);
    return s;
  }

  vpc::ManualClock clock{vpc::DateTime{1995, 3, 14, 2, 13, 45, 27, 63}};
  vpc::Machine machine{clock};
  std::unique_ptr<vpc::Dos> dos;
  std::unique_ptr<CardStore> store;
  std::unique_ptr<IndexEngine> engine;
  CardLayout master = CardLayout::Build(kMasterCard);
  CardFile file;
};

class StartRaceTest : public IndexFixture {
 protected:
  StartRaceTest() {
    WriteDefinition("vol-idx.xdf", CatalogDefinition());
    Program first(dir, 0);
    EXPECT_EQ(first.Open(kOpenOrCreate), IndexStatus::kDone);
    EXPECT_EQ(first.Close(), IndexStatus::kDone);
  }
  // What cardfix does after a builder was killed.
  void Mend() {
    uint32_t replayed = 0;
    std::string listing;
    for (const auto& e : fs::directory_iterator(dir)) listing += e.path().filename().string() + " ";
    ASSERT_NE(ReplayCommitLog(store->dos(), "C:\\VOL-IDX.CRD", replayed), ReplayStatus::kFailed) << listing;
    const RecoveryStatus recovered = RecoverCardFile(store->dos(), "C:\\VOL-IDX.CRD").status;
    // A builder killed before its first add leaves a work file holding what the card file holds.
    ASSERT_TRUE(recovered == RecoveryStatus::kRecovered || recovered == RecoveryStatus::kNoWorkFile ||
                recovered == RecoveryStatus::kAlreadyWhole)
        << int(recovered);
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with("~lw~")) fs::remove(e.path());
  }
  uint32_t Cards() {
    CardFile file;
    EXPECT_EQ(store->OpenCardFile(file, "C:\\VOL-IDX.CRD", master, kOpenExisting), OpenStatus::kDone);
    const uint32_t cards = file.counters.cards;
    store->CloseCardFile(file);
    return cards;
  }
};

// The moment a builder has made its log and not yet written into it: a reader opening then
// leaves it alone.
TEST_F(StartRaceTest, AReaderLeavesALogABuilderIsMakingAlone) {
  Program builder(dir, 0);
  WriterLock held(builder.store->dos());
  std::string holder;
  ASSERT_EQ(held.Take("C:\\VOL-IDX.CRD", "mvconv", false, holder), kDosDone);
  WriteHostFile(dir / "vol-idx.~lg", Bytes{});
  Program reader(dir, 0);
  EXPECT_EQ(reader.Open(kOpenExisting), IndexStatus::kDone);
  EXPECT_EQ(reader.Close(), IndexStatus::kDone);
  EXPECT_TRUE(fs::exists(dir / "vol-idx.~lg"));
  // Once no builder has it, the empty log is taken away by the next reader.
  held.Release();
  EXPECT_EQ(reader.Open(kOpenExisting), IndexStatus::kDone);
  EXPECT_EQ(reader.Close(), IndexStatus::kDone);
  EXPECT_FALSE(fs::exists(dir / "vol-idx.~lg"));
}

TEST_F(StartRaceTest, AReaderOpeningAsABuilderStartsLosesNoAcknowledgedAdd) {
  constexpr int kRounds = 150;
  uint32_t acknowledged = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> go{false}, stop{false};
    std::thread reader([&] {
      Program door(dir, 0);
      while (!go) std::this_thread::yield();
      while (!stop) {
        if (door.Open(kOpenExisting) == IndexStatus::kDone) door.Close();
      }
    });
    {
      Program builder(dir, 1000);
      go = true;
      if (builder.Open(kOpenOrCreate) == IndexStatus::kDone &&
          builder.Add("R" + std::to_string(round) + ".ZIP") == IndexStatus::kDone)
        ++acknowledged;
      stop = true;
      reader.join();
    }  // killed
    Mend();
    ASSERT_EQ(Cards(), acknowledged) << "round " << round;
  }
  EXPECT_GT(acknowledged, uint32_t(kRounds / 2));
}

}  // namespace
}  // namespace mv
