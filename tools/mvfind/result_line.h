#pragma once
// A catalog card as a line of the result list: built on 49 blanks, the file name (12) from column
// 1, the size (7) from column 14, the date (8) from column 21 and the description from column 29,
// cut at column 79. Beside the list: the category, two blanks and the directory.
#include <string>

#include "cards/card_layout.h"

namespace mv {

std::string ResultLine(const CardLayout& card);
std::string CategoryAndDirectory(const CardLayout& card);

}  // namespace mv
