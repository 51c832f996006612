#pragma once
// mvbuild, the catalog builder: makes one catalog card per file line of the volume list
// "volindex.cat" (fixed columns), with a directory chosen from "lidx.def"; ESC stops it after the
// current line.
#include "tools/fill/catalog_tool.h"
#include "tools/launch/tool_progress.h"

namespace mv {

constexpr const char* kVolumeListName = "volindex.cat";

// The builder's main routine, start to program end.
launch::ToolResult BuilderMain(CatalogTool& tool);

}  // namespace mv
