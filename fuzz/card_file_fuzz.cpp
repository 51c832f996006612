// An opened card file (with the work file a stopped program may have left beside it): recovered,
// opened against the catalog's layout and with its own, walked both ways, searched by stamp,
// added to, rewritten, deleted from and closed.
#include <algorithm>
#include <cstdlib>

#include "cards/card_recovery.h"
#include "cards/card_store.h"
#include "cards/layouts.h"
#include "fuzz/fuzz_catalog.h"

namespace {

using namespace mv;

// Steps through at most a few thousand cards: a sound file of the input's size holds no more.
void Walk(CardStore& store, CardFile& file) {
  uint32_t cards = 0, current = 0;
  CardStore::GetCardCount(file, cards, current);
  const uint32_t steps = std::min<uint32_t>(cards, 4096) + 1;
  CardStamp first;
  bool haveFirst = false;
  store.MoveToCard(file, kMoveFirst);
  for (uint32_t i = 0; i < steps; ++i) {
    CardStatus read = store.ReadCard(file);
    CardStamp stamp;
    if (read == CardStatus::kDone && store.GetCardStamp(file, stamp) == CardStatus::kDone && !haveFirst) {
      first = stamp;
      haveFirst = true;
    }
    if (store.MoveToCard(file, kMoveNext) > cards + 1) std::abort();
  }
  store.MoveToCard(file, kMoveAfterLast);
  for (uint32_t i = 0; i < std::min<uint32_t>(steps, 64); ++i) store.MoveToCard(file, kMovePrevious);
  if (haveFirst) store.MoveToCard(file, kMoveToStamp, first);
  store.MoveToCard(file, kMoveToNumber, int32_t(cards / 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::fuzz;
  EmptyScratch();
  WriteCatalogParts(std::string_view(reinterpret_cast<const char*>(data), size));
  DosPc pc;
  CardStore store(pc.machine);
  RecoverCardFile(store.dos(), "C:\\VOL-IDX.CRD");

  CardLayout master = CardLayout::Build(kMasterCard);
  for (uint16_t mode : {kOpenExisting, kOpenStoredLayout}) {
    CardFile file;
    if (store.OpenCardFile(file, "C:\\VOL-IDX.CRD", master, mode) != OpenStatus::kDone) continue;
    Walk(store, file);
    if (mode == kOpenExisting) {
      FillMaster(master, "NEW.ZIP", "GAM");
      store.MoveToCard(file, kMoveFirst);
      store.AddCard(file);
      store.MoveToCard(file, kMoveNext);
      store.WriteCard(file);
      store.DeleteCard(file);
      store.MoveToCard(file, kMoveAfterLast);
      store.AddCard(file);
      Walk(store, file);
    }
    store.CloseCardFile(file);
    if (file.IsOpen()) std::abort();
  }
  return 0;
}
