#pragma once
// A catalog-filling tool on a fuzz target's virtual PC, over the scratch directory with the
// catalog's definition in it, and the whole-catalog check afterwards: whatever the input lists
// held, the catalog the tool leaves must verify.
#include <cstdlib>
#include <cstdio>
#include <memory>

#include "cards/layouts.h"
#include "fuzz/fuzz_pc.h"
#include "index/catalog_check.h"
#include "index/index_format.h"
#include "platform/screen/screen.h"
#include "platform/screen/test_backend.h"
#include "tools/fill/catalog_tool.h"

namespace mv::fuzz {

// The catalog's definition: the file name first and unique, the category last.
inline void WriteCatalogDefinition() {
  IndexDefinition d;
  d.keys.push_back(KeyDefinition{kKeyUnique, "X01", "filename", 12});
  d.keys.push_back(KeyDefinition{0, "X02", "catagory", 3});
  std::vector<uint8_t> bytes = d.Encode();
  WriteScratchFile("vol-idx.xdf", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

struct ToolPc : DosPc {
  ToolPc() { screen.startGraphics(); }
  vpc::Screen screen{machine, std::make_unique<vpc::TestScreenBackend>()};
};

// Runs `main` as the tool on a fresh PC, then checks the catalog it left (if any).
template <typename Main>
void RunToolAndCheck(Main main) {
  {
    ToolPc pc;
    CatalogTool tool(pc.machine, pc.screen);
    main(tool);
  }
  if (!fs::exists(ScratchDir() / "vol-idx.crd")) return;
  DosPc pc;
  DosIo io(pc.machine);
  CardLayout master = CardLayout::Build(kMasterCard);
  CatalogCheck check = CheckCatalog(io, "C:\\VOL-IDX.CRD", "C:\\VOL-IDX.XDF", master);
  if (!check.ok()) {
    std::fprintf(stderr, "%s", DescribeCatalogCheck(check, "C:\\VOL-IDX.CRD").c_str());
    std::abort();
  }
}

}  // namespace mv::fuzz
