// cardfix: makes a card file whole again after a program stopped while it had the file open,
// by writing the index area from the work file it left beside the card file. With --check it
// changes nothing and checks the whole catalog instead: the card file, its index area, the
// definition and every index tree against the cards. Run it while no program uses the card file.
#include <cstdio>
#include <string>

#include "cards/card_recovery.h"
#include "cards/commit_log.h"
#include "cards/dos_io.h"
#include "cards/layouts.h"
#include "cards/writer_lock.h"
#include "index/catalog_check.h"
#include "index/index_repair.h"
#include "index/index_set.h"
#include "platform/clock/clock.h"
#include "platform/config/dos_settings.h"
#include "platform/config/vpc_config.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_config.h"
#include "platform/machine/machine.h"

namespace {

constexpr const char* kUsage =
    "Makes a card file whole again after a program stopped with it open, from the work file it\n"
    "left and the commit log of a stopped builder, then brings its index files in line with the\n"
    "cards; with --check it changes nothing and checks the whole catalog.\n"
    "  --file=PATH                 the card file, a DOS path (VOL-IDX.CRD)\n"
    "  --work=NAME                 the work file to use, when several fit (~LW~1, ...)\n"
    "  --check                     change nothing; check the card file and its index files whole\n"
    "  --index=PATH                the index name (the card file's name, .XDF): once the card file\n"
    "                              is whole its index files are brought in line with the cards;\n"
    "                              with --check, the definition and index files to check\n";

}  // namespace

int main(int argc, char** argv) {
  std::string cardFile = "VOL-IDX.CRD";
  std::string workFile;
  std::string indexName;
  bool check = false;
  vpc::ExtraOption extra = [&](const std::string& name, const std::string& value, std::string& error) {
    if (name == "check") {
      if (!value.empty()) error = "takes no value";
      check = true;
      return true;
    }
    if (name != "file" && name != "work" && name != "index") return false;
    if (value.empty()) error = "needs a value";
    (name == "file" ? cardFile : name == "work" ? workFile : indexName) = value;
    return true;
  };
  vpc::VpcConfig config = vpc::configureOrExit(argc, argv, "cardfix", extra, kUsage);

  vpc::HostClock clock;
  vpc::Machine machine(clock);
  vpc::Dos dos(machine, vpc::dosConfigFrom(config));
  mv::DosIo io(machine);
  if (check) {
    mv::CardLayout master = mv::CardLayout::Build(mv::kMasterCard);
    mv::CatalogCheck result = mv::CheckCatalog(io, cardFile, indexName.empty() ? cardFile : indexName, master);
    std::printf("%s", mv::DescribeCatalogCheck(result, cardFile).c_str());
    return result.ok() ? 0 : 1;
  }
  // No program changes the catalog while cardfix mends it.
  mv::WriterLock writer(io);
  std::string holder;
  if (writer.Take(cardFile, "cardfix", true, holder) == mv::kDosLockViolation) {
    std::printf("cardfix: %s is in use by %s\n", cardFile.c_str(), holder.c_str());
    return 1;
  }
  // What the stopped program had committed through its log goes into the files first.
  uint32_t replayed = 0;
  std::string problem;
  switch (mv::ReplayCommitLog(io, cardFile, replayed, true, &problem)) {
    case mv::ReplayStatus::kInUse:
      std::printf("cardfix: %s is in use by another program\n", cardFile.c_str());
      return 1;
    case mv::ReplayStatus::kFailed:
      std::printf("cardfix: %s: the commit log could not be applied; it is kept\n", cardFile.c_str());
      return 1;
    case mv::ReplayStatus::kCorrupt:
      std::printf("cardfix: %s: %s\n", cardFile.c_str(), mv::DescribeCorruptLog(cardFile, problem).c_str());
      return 1;
    case mv::ReplayStatus::kApplied:
      std::printf("cardfix: %s: %u commits applied from the log\n", cardFile.c_str(), unsigned(replayed));
      break;
    case mv::ReplayStatus::kNoLog: break;
  }
  mv::RecoveryResult result = mv::RecoverCardFile(io, cardFile, workFile);
  std::printf("cardfix: %s\n", mv::DescribeRecovery(result, cardFile).c_str());
  bool whole = result.status == mv::RecoveryStatus::kRecovered || result.status == mv::RecoveryStatus::kAlreadyWhole;
  // With the card file whole, its index files are brought in line with the cards (the card a
  // stopped builder was adding), when there are any.
  const std::string index = indexName.empty() ? cardFile : indexName;
  const std::string definition = std::string(mv::IndexStem(index)) + ".XDF";
  uint16_t probe = mv::kDosClosedHandle;
  const bool indexed = io.Open(definition, mv::kDosReadOnly, probe) == mv::kDosDone;
  if (indexed) io.Close(probe);
  if ((whole || result.status == mv::RecoveryStatus::kNoWorkFile) && indexed) {
    mv::CardLayout master = mv::CardLayout::Build(mv::kMasterCard);
    mv::IndexRepair repair = mv::RepairIndexes(io, cardFile, index, master);
    for (const std::string& line : repair.done) std::printf("cardfix: %s\n", line.c_str());
    for (const std::string& line : repair.problems) std::printf("cardfix: %s\n", line.c_str());
    if (repair.ok) std::printf("cardfix: %s and its indexes are whole\n", cardFile.c_str());
    return repair.ok ? 0 : 1;
  }
  return whole ? 0 : 1;
}
