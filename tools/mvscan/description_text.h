#pragma once
// A description as a card's "text" holds it: ANSI escape sequences (ESC [ parameters, then the
// final letter) taken out whole, other control bytes dropped (a tab counts as a blank), the lines
// joined with one blank, every run of blanks made one, trimmed, and cut at the field's width.
#include <cstddef>
#include <string>
#include <string_view>

namespace mv::scan {

// The "text" field of a catalog card, without its NUL.
constexpr size_t kCardTextWidth = 46;

std::string CardDescription(std::string_view raw);

}  // namespace mv::scan
