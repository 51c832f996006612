// An archive's description looked up in any bytes: no crash, no hang, and never more than the
// description's limit read out of it.
#include <cstdlib>
#include <string>

#include "tools/mvscan/archive_diz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::scan::MemoryArchiveBytes bytes(std::span<const uint8_t>(data, size));
  std::string text;
  if (mv::scan::FindArchiveDiz(bytes, text) && text.size() > mv::scan::kMaxDizBytes) std::abort();
  return 0;
}
