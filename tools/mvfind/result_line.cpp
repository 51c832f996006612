/*
 * Lays a catalog card out as one line of text by copying its fields over a row of blanks at fixed
 * columns, and joins category and directory for the field beside the list.
 */
#include "tools/mvfind/result_line.h"

#include <algorithm>
#include <array>

#include "line/text/text_columns.h"

namespace mv {

namespace {

constexpr size_t kLineBlanks = 49;
constexpr uint16_t kLastColumn = 79;

struct Column {
  const char* field;
  uint16_t column, count;
};
// Columns count from 1. The description gets 79 - 29 + 1 = 51 characters, columns 29 to 79, which
// leaves a NUL at the end of the 81-byte line.
constexpr std::array<Column, 4> kColumns{{
    {"filename", 1, 12},
    {"size", 14, 7},
    {"date", 21, 8},
    {"text", 29, kLastColumn - 29 + 1},
}};

std::string Field(const CardLayout& card, const char* name) {
  std::string value;
  card.GetText(name, value);
  return value;
}

}  // namespace

std::string ResultLine(const CardLayout& card) {
  std::array<char, 81> line{};
  line.fill('\0');
  std::fill_n(line.begin(), kLineBlanks, ' ');
  for (const Column& c : kColumns) {
    std::string value = Field(card, c.field);
    CopyStatus status = CopyStatus::kCopied;
    // An empty field is a bad source column to the copy: its blanks stay.
    CopyTextAt(std::span<const char>(value.c_str(), value.size() + 1), 1, line, c.column, c.count, status);
  }
  return line.data();
}

std::string CategoryAndDirectory(const CardLayout& card) {
  return Field(card, "catagory") + "  " + Field(card, "directory");
}

}  // namespace mv
