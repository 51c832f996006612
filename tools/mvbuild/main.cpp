// mvbuild's host launcher: builds the virtual PC from its options and runs the catalog builder on
// it, in the current directory (lidx.def, volindex.cat, vol-idx.xdf, vol-idx.crd, skipped.txt).
#include "tools/mvbuild/builder.h"
#include "tools/mvbuild/directory_list.h"

int main(int argc, char** argv) {
  mv::launch::ToolSetup setup;
  setup.name = "mvbuild";
  setup.usage =
      "Builds the catalog vol-idx.crd (created when missing, with the indexes vol-idx.xdf defines)\n"
      "from the volume list volindex.cat of the current directory, each file in the directory that\n"
      "lidx.def gives for its name; lines refused as duplicates go to skipped.txt. ESC, SIGINT or\n"
      "SIGTERM stops it after the current line.\n"
      "  --fast  commit the catalog once, at the close, not after every card (a run that stops\n"
      "          before the close leaves it half built: the next run builds it anew)\n";
  setup.textInputs = {mv::kVolumeListName, mv::kDirectoryListName};
  return mv::LaunchCatalogTool(argc, argv, setup, mv::BuilderMain);
}
