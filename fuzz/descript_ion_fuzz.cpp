// DESCRIPT.ION: every entry named, in capitals, listed once, its name and text parts of the input.
#include <cstdlib>
#include <set>
#include <string>

#include "tools/mvscan/descript_ion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::scan;
  std::set<std::string> names;
  for (const DescriptionEntry& e : ReadDescriptIon(std::string_view(reinterpret_cast<const char*>(data), size))) {
    if (e.name.empty() || !names.insert(e.name).second) std::abort();
    if (e.name.size() + e.text.size() > size) std::abort();
    for (char c : e.name)
      if (c >= 'a' && c <= 'z') std::abort();
  }
  return 0;
}
