#pragma once
// The status texts the catalog-filling tools show for opening the catalog. Each text is one or two
// lines, separated by CR, as a text box draws them; null where a status shows nothing.
#include "index/index_engine.h"

namespace mv {

const char* CatalogOpenText(IndexStatus status);

}  // namespace mv
