#pragma once
// A line of fields at fixed columns, as the result lists show cards: a base of blanks, then each
// field copied to its column, at most its width (the column copy's rules: a short field leaves
// the blanks after it, an empty one all of them, nothing goes past column 79).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace mv {

struct TextColumn {
  std::string_view text;
  uint16_t column;  // 1-based
  uint16_t width;
};

std::string ColumnLine(size_t blanks, std::initializer_list<TextColumn> columns);

}  // namespace mv
