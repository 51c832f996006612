/*
 * Lays the fields, in list order, over a zeroed buffer of blanks and returns the text up to its
 * first NUL.
 */
#include "line/text/column_line.h"

#include <algorithm>
#include <cstring>

#include "line/text/text_columns.h"

namespace mv {

namespace {
constexpr size_t kLineChars = 80;  // the most a text holds
}  // namespace

std::string ColumnLine(size_t blanks, std::initializer_list<TextColumn> columns) {
  char line[kLineChars + 1] = {};
  std::memset(line, ' ', std::min<size_t>(blanks, kLineChars));
  for (const TextColumn& c : columns) {
    // A string_view need not end in NUL; the zeroed 81st byte supplies one even after 80 copied
    // characters.
    char text[kLineChars + 1] = {};
    std::copy_n(c.text.data(), std::min<size_t>(c.text.size(), kLineChars), text);
    CopyStatus status = CopyStatus::kCopied;
    CopyTextAt(text, 1, line, c.column, c.width, status);
  }
  return line;
}

}  // namespace mv
