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

}  // namespace mv
