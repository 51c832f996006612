// An opened index definition and its index files over a card file (the parts of the input in the
// catalog's order): opened, walked both ways by both keys, looked up, added to, changed, deleted
// from and closed.
#include <algorithm>
#include <cstdlib>

#include "cards/layouts.h"
#include "fuzz/fuzz_catalog.h"
#include "index/index_engine.h"

namespace {

using namespace mv;

// The bound is on steps, not on entries found: at most 4096 moves follow the first, and a failed
// move or kLast ends the walk sooner. The text that arrives with kLast is not collected. `seen` is
// capped at eight across all walks that share it, so a first walk yielding eight leaves no room
// for later ones.
void Walk(IndexEngine& engine, CardFile& file, const char* key, uint16_t first, uint16_t step, uint16_t flags,
          std::vector<std::string>& seen) {
  IndexStatus result = IndexStatus::kDone;
  PositionStatus position = PositionStatus::kMoved;
  std::string text;
  engine.RMS_MOVE_IN_INDEXED_CARDFILE(first, flags, file, key, result, position, text);
  // A walk that never ends is a hang: a sound file of the input's size has no more entries.
  for (int i = 0; i < 4096 && result == IndexStatus::kDone && position != PositionStatus::kLast; ++i) {
    if (text.size() > 80) std::abort();
    if (seen.size() < 8) seen.push_back(text);
    engine.RMS_MOVE_IN_INDEXED_CARDFILE(step, flags, file, key, result, position, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::fuzz;
  EmptyScratch();
  WriteCatalogParts(std::string_view(reinterpret_cast<const char*>(data), size));
  // Each of these is built on the one before, and locals go in reverse order, so the engine goes
  // before the store and the store before the machine.
  DosPc pc;
  CardStore store(pc.machine);
  IndexEngine engine(store);
  CardLayout master = CardLayout::Build(kMasterCard);
  CardFile file;
  IndexStatus status = IndexStatus::kDone;
  engine.OPEN_INDEXED_CARDFILE(kOpenExisting, file, "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master, status);
  // An input that the engine refuses to open is a valid outcome, not a failure.
  if (status != IndexStatus::kDone) return 0;

  std::vector<std::string> seen;
  Walk(engine, file, "filename", kIndexFirst, kIndexNext, kMoveReadCard, seen);
  Walk(engine, file, "catagory", kIndexLast, kIndexPrevious, kMoveReadCard | kMoveSkipDuplicates, seen);
  Walk(engine, file, "nokey", kIndexFirst, kIndexNext, kMoveFirstKey, seen);
  // Every collected text is looked up under both keys, whichever walk gave it, so a category is
  // also sought among the file names.
  for (const std::string& key : seen) {
    engine.RMS_LOOKUP_INDEX(0, file, "filename", key, status);
    engine.RMS_LOOKUP_INDEX(0, file, "catagory", key, status);
    uint32_t node = 0, count = 0;
    CardStamp stamp;
    // No file or key is passed here, so this must directly follow the lookup it continues.
    engine.RMS_GET_NEXT_EQUAL(node, stamp, count);
  }
  for (const IndexKey& key : engine.SetOf(file)->keys) {
    NodePointers p;
    for (uint32_t at : {51u, 102u, 1000u}) engine.RMS_GET_POINTERS(key.file->handle(), at, p);
  }

  std::string message;
  FillMaster(master, "FUZZ.ZIP", "GAM");
  engine.RMS_ADD_ITEM(file, status, message);
  // Same file name, other category: the second add meets a name just offered. Either status is
  // accepted.
  FillMaster(master, "FUZZ.ZIP", "UTL");
  engine.RMS_ADD_ITEM(file, status, message);
  std::string text;
  PositionStatus position = PositionStatus::kMoved;
  engine.RMS_MOVE_IN_INDEXED_CARDFILE(kIndexFirst, kMoveReadCard, file, "filename", status, position, text);
  // The move has overwritten the adds' status, so this tests only whether a card was reached to
  // change.
  if (status == IndexStatus::kDone) {
    file.layout->SetText("catagory", "NEW");
    engine.RMS_CHANGE_CARD(file, status, message);
    engine.RMS_MOVE_IN_INDEXED_CARDFILE(kIndexLast, kMoveReadCard, file, "catagory", status, position, text);
    if (status == IndexStatus::kDone) engine.RMS_DELETE_INDEX(file, status, message);
  }
  engine.RMS_CLOSE_CARDFILE(file, status);
  // Whatever the earlier steps returned, closing must leave no open file and no index set.
  if (file.IsOpen() || engine.OpenSets() != 0) std::abort();
  return 0;
}
