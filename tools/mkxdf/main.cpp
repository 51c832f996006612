// mkxdf: makes the index definition file of a card file (the keys the index engine keeps for
// it), or shows the keys of one. The system's programs only read definitions; this is how an
// operator makes one, for the catalog or for any other card file.
#include <cstdio>
#include <string>

#include "cards/dos_io.h"
#include "index/definition_file.h"
#include "platform/clock/clock.h"
#include "platform/config/dos_settings.h"
#include "platform/config/vpc_config.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_config.h"
#include "platform/machine/machine.h"

namespace {

constexpr const char* kUsage =
    "Makes the index definition file of a card file (the keys its index files keep), or shows\n"
    "the keys of one.\n"
    "  --file=PATH                 the definition file, a DOS path (VOL-IDX.XDF)\n"
    "  --key=NAME,EXT,LENGTH[,unique]\n"
    "                              one key, in key order (repeat for each); without any, the\n"
    "                              file's keys are shown\n";

}  // namespace

int main(int argc, char** argv) {
  std::string path = "VOL-IDX.XDF";
  mv::IndexDefinition definition;
  // Returning true means the option is one of these two, even when its value is bad: the refusal
  // travels in the error text. False says the name is not known here.
  vpc::ExtraOption extra = [&](const std::string& name, const std::string& value, std::string& error) {
    if (name == "file") {
      if (value.empty()) error = "needs a value";
      path = value;
      return true;
    }
    if (name != "key") return false;
    mv::KeyDefinition key;
    // Tested before parsing, so with the list full a further key is refused whatever its text; a
    // key that does not parse is not added either.
    if (definition.keys.size() >= mv::kMaxKeyCount) error = "at most 255 keys";
    else if (mv::ParseKeyText(value, key, error)) definition.keys.push_back(key);
    return true;
  };
  vpc::VpcConfig config = vpc::configureOrExit(argc, argv, "mkxdf", extra, kUsage);

  // Declared in order of need: the machine holds the clock, and the DOS and its file access hold
  // the machine, so they are destroyed in reverse.
  vpc::HostClock clock;
  vpc::Machine machine(clock);
  vpc::Dos dos(machine, vpc::dosConfigFrom(config));
  mv::DosIo io(machine);

  // Only the keys of this command line are written; the stored definition is not read first, so
  // keys to be kept must be given again.
  if (!definition.keys.empty()) {
    if (uint16_t e = mv::WriteDefinitionFile(io, path, definition)) {
      std::fprintf(stderr, "mkxdf: %s: cannot be written (DOS error %u)\n", path.c_str(), unsigned(e));
      return 1;
    }
  }
  // Read back even after a write, so the keys listed below are those the file holds, not those
  // asked for.
  mv::IndexDefinition stored;
  mv::DefinitionStatus status = mv::DefinitionStatus::kDone;
  // Two results come back: the returned DOS error tells of a file that could not be read, the
  // status of one that was read but holds no usable keys.
  if (uint16_t e = mv::ReadDefinitionFile(io, path, stored, status)) {
    std::fprintf(stderr, "mkxdf: %s: cannot be read (DOS error %u)\n", path.c_str(), unsigned(e));
    return 1;
  }
  if (status != mv::DefinitionStatus::kDone) {
    std::fprintf(stderr, "mkxdf: %s: not a usable definition (%s)\n", path.c_str(),
                 status == mv::DefinitionStatus::kNoKeys ? "no keys" : "damaged");
    return 1;
  }
  std::printf("mkxdf: %s: %zu key%s\n", path.c_str(), stored.keys.size(), stored.keys.size() == 1 ? "" : "s");
  for (const mv::KeyDefinition& key : stored.keys) std::printf("  --key=%s\n", mv::DescribeKey(key).c_str());
  return 0;
}
