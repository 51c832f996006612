#pragma once
// DESCRIPT.ION, the description list file managers keep in a directory: one line per name, the
// name (in double quotes when it holds blanks) then a blank and its description. A name listed
// twice keeps its first line; lines without a name are passed over.
#include <string_view>
#include <vector>

#include "tools/mvscan/description_entry.h"

namespace mv::scan {

std::vector<DescriptionEntry> ReadDescriptIon(std::string_view bytes);

}  // namespace mv::scan
