#pragma once
// The caller's three searches of the catalog, started from the main menu: by words of the
// description, by category and by file name. The listings send numbered result lines, nineteen to
// a page, and stop after each page at the page prompt, from which the caller continues, marks a
// listed file or leaves the listing with ESC.
#include <string_view>

#include "door/door.h"

namespace mv {

// The catalog, its index definition and the category key's index, in the door's directory.
inline constexpr std::string_view kCatalogFile = "vol-idx.crd";
inline constexpr std::string_view kCatalogDefinition = "vol-idx.xdf";
inline constexpr std::string_view kCategoryIndex = "vol-idx.x01";

inline constexpr std::string_view kPagePrompt = "[C]ontinue [M]ark [ESC] abort>_";

// "t": every card whose description holds all (at most three) words of the caller's text.
void TextSearch(Door& door);
// "c": the card the category index finds for the typed number, and the cards after it in the
// catalog while they carry the same category.
void CategorySearch(Door& door);
// "f": one entry found by its complete file name, shown in full.
void FileNameSearch(Door& door);

// The entry whose file name is the session's key text: shown to the caller (lookup mode 2) or
// made the single-file transfer (mode 1, the download flow's use). Ends with the session state 8
// at least, whatever it finds.
void FileNameLookup(Door& door);

// After a page of results, and once more after a listing: continue with the next page, mark a
// listed file (the prompt stays open) or ESC.
void PagePrompt(Door& door);

}  // namespace mv
