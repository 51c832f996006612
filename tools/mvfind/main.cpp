// mvfind's host launcher: builds the virtual PC and runs the search tool on the local screen, or,
// with --file, --text or --cat, one search whose result lines go to standard output.
#include <iostream>

#include "platform/config/virtual_pc.h"
#include "platform/config/vpc_config.h"
#include "tools/launch/stop_signals.h"
#include "tools/mvfind/finder.h"
#include "tools/mvfind/one_shot.h"

namespace {

constexpr const char* kUsage =
    "Searches the catalog vol-idx.crd (with vol-idx.xdf and its index files) in the current\n"
    "directory on the local screen: by file name, by a word of the description, by category.\n"
    "  --file=NAME                 one file name search, without the menu\n"
    "  --text=WORD                 one text search (every card whose description holds WORD)\n"
    "  --cat=CATEGORY              one category search\n"
    "                              these print the result lines to standard output; exit status\n"
    "                              0 found, 1 nothing found, 2 bad option or catalog not opened\n"
    "SIGINT and SIGTERM act as ESC: a search stops; at the menu mvfind ends.\n";

}  // namespace

int main(int argc, char** argv) {
  mv::MvfindOptions options;
  vpc::ExtraOption extra = [&options](const std::string& name, const std::string& value, std::string& error) {
    return mv::TakeMvfindOption(name, value, options, error);
  };
  vpc::VpcConfig config = vpc::configureOrExit(argc, argv, "mvfind", extra, kUsage);
  const bool oneShot = options.kind != mv::SearchKind::kMenu;
  // A one-shot search writes to standard output only; the local screen stays out of the terminal.
  if (oneShot) config.screen = vpc::ScreenSpec{vpc::ScreenSpec::Kind::Headless, ""};
  // SIGINT and SIGTERM are ESC: a search stops, and at the menu mvfind ends in order.
  mv::launch::EscapeOnStopSignals();

  vpc::VirtualPc pc(config, std::cerr);
  if (!pc.ok()) {
    std::cerr << "mvfind: " << pc.error() << '\n';
    return mv::kTroubleExit;
  }
  if (oneShot) {
    mv::Catalog catalog(pc.machine(), nullptr);
    return mv::RunOneShot(catalog, options, std::cout, std::cerr);
  }
  mv::Finder finder(pc.machine(), pc.screen());
  return mv::MvfindMain(finder);
}
