/*
 * Lays a card's fields out at fixed columns, close together for the screen list and parted by
 * blanks for scripts.
 */
#include "tools/mvfind/result_line.h"

#include "line/text/column_line.h"

namespace mv {

namespace {

constexpr size_t kLineBlanks = 49;
constexpr size_t kAllBlanks = 80;

std::string Field(const CardLayout& card, const char* name) {
  std::string value;
  card.GetText(name, value);
  return value;
}

}  // namespace

std::string ResultLine(const CardLayout& card) {
  return ColumnLine(kLineBlanks, {{Field(card, "filename"), 1, 12},
                                  {Field(card, "size"), 14, 7},
                                  {Field(card, "date"), 21, 8},
                                  {Field(card, "text"), 29, 79 - 29 + 1}});
}

// The size ends at column 20 and the date at 29, which leaves columns 21 and 30 blank.
std::string OneShotLine(const CardLayout& card) {
  std::string line = ColumnLine(kAllBlanks, {{Field(card, "filename"), 1, 12},
                                             {Field(card, "size"), 14, 7},
                                             {Field(card, "date"), 22, 8},
                                             {Field(card, "text"), 31, 79 - 31 + 1}});
  // On a line of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole line is
  // erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string CategoryAndDirectory(const CardLayout& card) {
  return Field(card, "catagory") + "  " + Field(card, "directory");
}

}  // namespace mv
