// cardfix: makes a card file whole again after a program stopped while it had the file open,
// by writing the index area from the work file it left beside the card file. Run it while no
// program uses the card file.
#include <cstdio>
#include <string>

#include "cards/card_recovery.h"
#include "cards/dos_io.h"
#include "platform/clock/clock.h"
#include "platform/config/vpc_config.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_config.h"
#include "platform/machine/machine.h"

namespace {

constexpr const char* kUsage =
    "  --file=PATH                 the card file, a DOS path (VOL-IDX.CRD)\n"
    "  --work=NAME                 the work file to use, when several fit (~LW~1, ...)\n";

}  // namespace

int main(int argc, char** argv) {
  std::string cardFile = "VOL-IDX.CRD";
  std::string workFile;
  vpc::ExtraOption extra = [&](const std::string& name, const std::string& value, std::string& error) {
    if (name != "file" && name != "work") return false;
    if (value.empty()) error = "needs a value";
    (name == "file" ? cardFile : workFile) = value;
    return true;
  };
  vpc::VpcConfig config = vpc::configureOrExit(argc, argv, "cardfix", extra, kUsage);

  vpc::HostClock clock;
  vpc::Machine machine(clock);
  vpc::Dos dos(machine, vpc::dosConfigFrom(config));
  mv::DosIo io(machine);
  mv::RecoveryResult result = mv::RecoverCardFile(io, cardFile, workFile);
  std::printf("cardfix: %s\n", mv::DescribeRecovery(result, cardFile).c_str());
  bool whole = result.status == mv::RecoveryStatus::kRecovered || result.status == mv::RecoveryStatus::kAlreadyWhole;
  return whole ? 0 : 1;
}
