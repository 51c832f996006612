#pragma once
// The display list: line n holds the path and size of the result numbered n on the page the
// caller sees, "D:\directory\filename  size", for the mark step to take apart.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"

namespace mv {

inline constexpr std::string_view kDisplayListField = "file path/size";
inline constexpr std::string_view kParsedListField = "parsed list";

// Line n (1..20); line 0 or less reads line 1, a line never set reads empty.
std::string DisplayLine(Door& door, int32_t n);
void SetDisplayLine(Door& door, int32_t n, std::string_view text);
// The path and size of the master record's card: CD drive, ":", directory, "\", file name, two
// blanks, size.
std::string PathAndSize(Door& door);

// A new page: the display list and the parsed list emptied.
void ClearPageCards(Door& door);

}  // namespace mv
