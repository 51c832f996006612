// The launcher's options and its config file. The input is split at its first form feed: before
// it the arguments, one per line; after it the text of the config file that --config names.
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "platform/config/vpc_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::fuzz;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts = SplitInput(input, "\f", 2);
  EmptyScratch();
  const std::string configPath = (ScratchDir() / "door.ini").string();
  WriteScratchFile("door.ini", parts[1]);

  std::vector<std::string> args;
  std::istringstream lines{std::string(parts[0])};
  for (std::string arg; std::getline(lines, arg);) args.push_back(arg == "--config" ? "--config=" + configPath : arg);
  // A program's own options, as the door takes them.
  vpc::ExtraOption extra = [](const std::string& name, const std::string& value, std::string& error) {
    if (name == "line") {
      vpc::LineSpec probe;
      error = vpc::parseLineSpec(value, probe);
      return true;
    }
    if (name == "door32") {
      if (value.empty()) error = "needs a file";
      return true;
    }
    return false;
  };
  vpc::VpcConfig config;
  vpc::parseLauncherOptions(args, config, extra);
  vpc::VpcConfig fromFile;
  vpc::readConfigFile(configPath, fromFile, extra);
  return 0;
}
