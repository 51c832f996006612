#pragma once
// A catalog card as a line of the result list: built on 49 blanks, the file name (12) from column
// 1, the size (7) from column 14, the date (8) from column 21 and the description from column 29,
// cut at column 79. Beside the list: the category, two blanks and the directory.
#include <string>

#include "cards/card_layout.h"

namespace mv {

std::string ResultLine(const CardLayout& card);
// The same card for a script (the one-shot searches): the file name from column 1, the size from
// 14, the date from 22 and the description from 31, so that a blank parts every two fields
// whatever their lengths; no trailing blanks.
std::string OneShotLine(const CardLayout& card);
std::string CategoryAndDirectory(const CardLayout& card);

}  // namespace mv
