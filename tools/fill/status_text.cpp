/*
 * Maps an index status to a fixed text, or to null when there is nothing to draw. The pointers are
 * literals or come from the caller's `own`.
 */
#include "tools/fill/status_text.h"

namespace mv {

const char* CatalogOpenText(IndexStatus status) {
  switch (uint8_t(status)) {
    case 1: return "Index file open";
    case 3: return "not enough mem.";
    case 10: return "Key not found";
    case 11: return "missing key ID \rfeild";
    default: return nullptr;
  }
}

// Status 1 reaches the default here, while CatalogOpenText has a text for it.
const char* AddStatusText(IndexStatus status, const OwnAddTexts& own) {
  switch (uint8_t(status)) {
    case 2: return "disk full";
    case 3: return "no memory";
    case 4: return "end of file";
    case 5: return "file not open";
    case 6: return "file protected";
    case 7: return "error occuredd";
    case 8: return own.diskError;
    case 9: return "dupped key       \r";
    case 10: return own.keyNotFound;
    case 11: return "key ID not found \r   ";
    default: return nullptr;
  }
}

}  // namespace mv
