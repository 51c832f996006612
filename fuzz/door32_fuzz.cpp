// door32.sys, the drop file that names the caller's line.
#include <cstdlib>

#include "door/launch/caller_line.h"
#include "fuzz/fuzz_pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::fuzz;
  EmptyScratch();
  WriteScratchFile("door32.sys", std::string_view(reinterpret_cast<const char*>(data), size));
  std::string line, error;
  bool telnet = false;
  if (mv::lineFromDoor32((ScratchDir() / "door32.sys").string(), line, telnet, error)) {
    // What it names is a line the launcher takes.
    vpc::LineSpec parsed;
    if (!vpc::parseLineSpec(line, parsed).empty()) std::abort();
  }
  return 0;
}
