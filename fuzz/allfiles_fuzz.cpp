// allfiles.txt, the file-list converter's input: converted into the catalog, which must verify.
#include "fuzz/fuzz_tool.h"
#include "tools/mvconv/converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::fuzz;
  EmptyScratch();
  WriteCatalogDefinition();
  WriteScratchFile("allfiles.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  RunToolAndCheck([](mv::CatalogTool& tool) { mv::ConverterMain(tool); });
  return 0;
}
