// lidx.def, the builder's directory definitions: read into the directory card, then a directory
// chosen for a few names.
#include <cstdlib>

#include "fuzz/fuzz_pc.h"
#include "tools/mvbuild/directory_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::fuzz;
  EmptyScratch();
  WriteScratchFile("lidx.def", std::string_view(reinterpret_cast<const char*>(data), size));
  DosPc pc;
  mv::DirectoryList list;
  list.Read(pc.machine);
  for (const char* name : {"", "A", "PKZ204G.EXE", "ZZZZ", "\xFF\xFF\xFF\xFF"})
    if (list.DirectoryFor(name).size() > 80) std::abort();
  for (int n = 0; n <= 201; ++n)
    if (list.Entry(n).size() > 80) std::abort();
  return 0;
}
