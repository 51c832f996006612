/*
 * Turns the bytes of an archive's description file into card text, gathering the lines for
 * CardDescription to finish.
 */
#include "tools/mvscan/diz_text.h"

#include "tools/mvscan/description_entry.h"
#include "tools/mvscan/description_text.h"

namespace mv::scan {

std::string DizDescription(std::string_view bytes) {
  std::string lines;
  ForEachTextLine(bytes, [&](std::string_view line) {
    lines += line;
    lines += '\n';
  });
  return CardDescription(lines);
}

}  // namespace mv::scan
