// FILES.BBS in any style: every entry a DOS file name in capitals, listed once, and its card
// text within the field, free of control bytes.
#include <cstdlib>
#include <set>
#include <string>

#include "tools/mvscan/description_text.h"
#include "tools/mvscan/files_bbs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::scan;
  std::set<std::string> names;
  for (const DescriptionEntry& e : ReadFilesBbs(std::string_view(reinterpret_cast<const char*>(data), size))) {
    if (!IsDosFileName(e.name) || !names.insert(e.name).second) std::abort();
    for (char c : e.name)
      if (c >= 'a' && c <= 'z') std::abort();
    std::string text = CardDescription(e.text);
    if (text.size() > kCardTextWidth) std::abort();
    for (char c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
  return 0;
}
