// cardfix: makes a card file whole again after a program stopped while it had the file open,
// by writing the index area from the work file it left beside the card file. With --check it
// changes nothing and checks the whole catalog instead: the card file, its index area, the
// definition and every index tree against the cards. Run it while no program uses the card file.
#include <cstdio>
#include <string>

#include "cards/card_recovery.h"
#include "cards/dos_io.h"
#include "cards/layouts.h"
#include "index/catalog_check.h"
#include "platform/clock/clock.h"
#include "platform/config/vpc_config.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_config.h"
#include "platform/machine/machine.h"

namespace {

constexpr const char* kUsage =
    "  --file=PATH                 the card file, a DOS path (VOL-IDX.CRD)\n"
    "  --work=NAME                 the work file to use, when several fit (~LW~1, ...)\n"
    "  --check                     change nothing; check the card file and its index files whole\n"
    "  --index=PATH                with --check: the index name (the card file's name, .XDF)\n";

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
  mv::RecoveryResult result = mv::RecoverCardFile(io, cardFile, workFile);
  std::printf("cardfix: %s\n", mv::DescribeRecovery(result, cardFile).c_str());
  bool whole = result.status == mv::RecoveryStatus::kRecovered || result.status == mv::RecoveryStatus::kAlreadyWhole;
  return whole ? 0 : 1;
}
