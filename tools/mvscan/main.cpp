// mvscan's host launcher: builds the virtual PC from its options and scans the CD drive into the
// catalog of the current directory (vol-idx.xdf, vol-idx.crd, skipped.txt, category.txt).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/mvscan/scanner.h"

int main(int argc, char** argv) {
  // Shared by the two lambdas below: setup.extra fills in the options and ScannerMain reads them.
  auto options = std::make_shared<mv::scan::ScanOptions>();
  auto printed = std::make_shared<std::vector<std::string>>();
  // A bare pointer, so the vector has to live until the tool has returned; main holds it to the
  // end.
  options->printed = printed.get();
  mv::launch::ToolSetup setup;
  setup.name = "mvscan";
  setup.usage =
      "Scans the CD drive (line 1 of marvoth.cfg when it is there, else D:) and adds a card per file\n"
      "to the catalog vol-idx.crd of the current directory (created when missing, with the indexes\n"
      "vol-idx.xdf defines): descriptions from FILES.BBS, DESCRIPT.ION or the archive's FILE_ID.DIZ,\n"
      "one category per directory. Refused files go to skipped.txt with their reason; the category\n"
      "screen goes to category.txt (category.new when there is one). ESC, SIGINT or SIGTERM stops it\n"
      "after the current file.\n"
      "  --cd=X     scan drive X: (map it with --drive=X:DIR or --drive=X:DISC.ISO)\n"
      "  --dry-run  write nothing: list the cards, refusals and categories it would make\n"
      "  --fast     commit the catalog once, at the close, not after every card (a run that stops\n"
      "             before the close leaves it half built: the next run builds it anew)\n";
  // Returns true for a name it knows, with error set when the value is wrong, and false for a name
  // it leaves to the caller.
  setup.extra = [options](const std::string& name, const std::string& value, std::string& error) {
    if (name == "dry-run") {
      if (!value.empty()) error = "--dry-run takes no value";
      options->dryRun = true;
      return true;
    }
    if (name != "cd") return false;
    // "E", "e" and "E:" pass; an empty value, "EF" and "E:\" do not. Clearing bit 0x20 makes a
    // letter upper case ('e' 0x65 becomes 'E' 0x45), which holds just for letters, hence the check
    // first.
    const bool letter = !value.empty() && ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
    if (!letter || value.size() > 2 || (value.size() == 2 && value[1] != ':'))
      error = "--cd=" + value + ": a drive letter, as --cd=E";
    else
      options->cdDrive = char(value[0] & ~0x20);
    return true;
  };
  int status = mv::LaunchCatalogTool(argc, argv, setup,
                                     [options](mv::CatalogTool& tool) { return mv::scan::ScannerMain(tool, *options); });
  // A dry run's lines are gathered during the run and printed here, once LaunchCatalogTool has
  // returned.
  for (const std::string& line : *printed) std::printf("%s\n", line.c_str());
  return status;
}
