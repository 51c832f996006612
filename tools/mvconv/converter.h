#pragma once
// mvconv, the file-list converter: turns the plain file list "allfiles.txt" (header lines naming
// a category and a directory, then the files of that directory) into catalog cards, in the order
// of the list, with a progress window; ESC stops it after the current line.
#include "tools/fill/catalog_tool.h"
#include "tools/launch/tool_progress.h"

namespace mv {

constexpr const char* kFileListName = "allfiles.txt";

// The converter's main routine, start to program end.
launch::ToolResult ConverterMain(CatalogTool& tool);

// The texts shown for an add's status (one or two CR-separated lines; null for nothing).
const char* ConverterAddText(IndexStatus status);

}  // namespace mv
