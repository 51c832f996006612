// mvconv's host launcher: builds the virtual PC from its options and runs the file-list converter
// on it, in the current directory (allfiles.txt, vol-idx.xdf, vol-idx.crd, skipped.txt).
#include "tools/launch/tool_launcher.h"
#include "tools/mvconv/converter.h"

namespace {

constexpr const char* kUsage =
    "Converts the file list allfiles.txt of the current directory into cards of the catalog\n"
    "vol-idx.crd (created when missing, with the indexes vol-idx.xdf defines); lines refused as\n"
    "duplicates go to skipped.txt. ESC, SIGINT or SIGTERM stops it after the current line.\n";

}  // namespace

int main(int argc, char** argv) {
  mv::launch::ToolSpec spec;
  spec.name = "mvconv";
  spec.usage = kUsage;
  spec.textInputs = {mv::kFileListName};
  spec.run = [](vpc::VirtualPc& pc, mv::launch::ToolProgress* progress) {
    mv::CatalogTool tool(pc.machine(), pc.screen(), progress);
    return mv::ConverterMain(tool);
  };
  return mv::launch::LaunchTool(argc, argv, spec);
}
