#pragma once
// FILE_ID.DIZ (and DESC.SDI), the description an archive carries inside: a short text of a few
// lines. Its card text is the whole text up to a Ctrl-Z, its lines joined.
#include <string>
#include <string_view>

namespace mv::scan {

constexpr std::string_view kDizName = "FILE_ID.DIZ";
constexpr std::string_view kSdiName = "DESC.SDI";

std::string DizDescription(std::string_view bytes);

}  // namespace mv::scan
