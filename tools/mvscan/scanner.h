#pragma once
// mvscan, the catalog straight from the disc: walks the CD drive (the letter of line 1 of
// marvoth.cfg when that file is there, else D:, unless the operator names one), adds a card per
// file to the catalog vol-idx.crd through the builders' add path (refusals to skipped.txt, each
// with its reason), and writes the category screen category.txt (category.new when there is one
// already). A dry run opens and writes nothing and gives the cards' lines instead.
#include <string>
#include <vector>

#include "tools/fill/catalog_tool.h"
#include "tools/launch/tool_progress.h"

namespace mv::scan {

struct ScanOptions {
  char cdDrive = 0;  // 0: from marvoth.cfg, else D
  bool dryRun = false;
  // The dry run's lines: the cards, the refusals and the category screen's lines.
  std::vector<std::string>* printed = nullptr;
};

// The CD drive's letter from marvoth.cfg's line 1 (first character, a letter); `fallback` when
// the file is not there or says no letter.
char CdDriveFromConfig(DosIo& dos, char fallback);

launch::ToolResult ScannerMain(CatalogTool& tool, const ScanOptions& options);

}  // namespace mv::scan
