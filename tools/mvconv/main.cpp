// mvconv's host launcher: builds the virtual PC from its options and runs the file-list converter
// on it, in the current directory (allfiles.txt, vol-idx.xdf, vol-idx.crd, skipped.txt).
#include "tools/mvconv/converter.h"

int main(int argc, char** argv) {
  mv::launch::ToolSetup setup;
  setup.name = "mvconv";
  setup.usage =
      "Converts the file list allfiles.txt of the current directory into cards of the catalog\n"
      "vol-idx.crd (created when missing, with the indexes vol-idx.xdf defines); lines refused as\n"
      "duplicates go to skipped.txt. ESC, SIGINT or SIGTERM stops it after the current line.\n"
      "  --fast  commit the catalog once, at the close, not after every card (a run that stops\n"
      "          before the close leaves it half built: the next run builds it anew)\n";
  setup.textInputs = {mv::kFileListName};
  return mv::LaunchCatalogTool(argc, argv, setup, mv::ConverterMain);
}
