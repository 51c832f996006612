#pragma once
// FILES.BBS, the description list boards keep in each file directory. Its styles differ; read
// here, one line at a time:
//   - an entry: a DOS file name (any letter case) first on the line, then its description;
//     between them, in this order and each optional, a download counter "[nn]", then the file's
//     size and date ("12345 01-02-95"; a date alone is taken too), then a counter again;
//   - a continuation: leading blanks, optionally a "|", then more description for the entry
//     before it (none after a blank or comment line);
//   - anything else (blank lines, comments, separators, headings whose first word is no DOS
//     file name) is passed over.
// A name listed twice keeps its first entry.
#include <string_view>
#include <vector>

#include "tools/mvscan/description_entry.h"

namespace mv::scan {

std::vector<DescriptionEntry> ReadFilesBbs(std::string_view bytes);

// A DOS 8.3 file name: 1 to 8 characters, then optionally a dot and up to 3, of the characters
// DOS allows in names, at least one of them a letter or digit.
bool IsDosFileName(std::string_view word);

}  // namespace mv::scan
