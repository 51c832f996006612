// volindex.cat and lidx.def, the catalog builder's inputs (cut apart at the first form feed):
// built into the catalog, which must verify.
#include "fuzz/fuzz_tool.h"
#include "tools/mvbuild/builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::fuzz;
  EmptyScratch();
  WriteCatalogDefinition();
  std::vector<std::string_view> parts = SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), "\f", 2);
  WriteScratchFile("volindex.cat", parts[0]);
  WriteScratchFile("lidx.def", parts[1]);
  RunToolAndCheck([](mv::CatalogTool& tool) { mv::BuilderMain(tool); });
  return 0;
}
