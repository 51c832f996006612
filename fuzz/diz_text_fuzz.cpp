// The DIZ text and the card text of any description: within the field, no control byte, no
// blank at either end or twice in a row.
#include <cstdlib>
#include <string>

#include "tools/mvscan/description_text.h"
#include "tools/mvscan/diz_text.h"

namespace {
void Check(const std::string& text) {
  if (text.size() > mv::scan::kCardTextWidth) std::abort();
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) std::abort();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || (c == ' ' && i > 0 && text[i - 1] == ' ')) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(mv::scan::DizDescription(bytes));
  Check(mv::scan::CardDescription(bytes));
  return 0;
}
