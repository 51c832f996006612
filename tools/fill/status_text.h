#pragma once
// The status texts the catalog-filling tools show. Each text is one or two lines, separated by CR,
// as a text box draws them; null where a status shows nothing.
#include "index/index_engine.h"

namespace mv {

const char* CatalogOpenText(IndexStatus status);

// The texts of an add's status. The two tools differ only in those of statuses 8 and 10.
struct OwnAddTexts {
  const char* diskError;     // 8
  const char* keyNotFound;   // 10
};
const char* AddStatusText(IndexStatus status, const OwnAddTexts& own);

}  // namespace mv
