/*
 * Defines the forms of the cards as constant tables: for each card its fields, the names of its
 * action buttons, and the window that ties them together. Text fields lie end to end in the
 * record, each taking its width plus one byte, while a long takes four and a button none, its
 * offset being 0. In the master card "filename" is 12 wide, so "size" starts at 13, and
 * "directory" at 89 ends the record at 113. Changing a width therefore moves the offset of each
 * field stored after it. The header must be included, since its extern declarations make these
 * const objects visible to other files.
 */
#include "cards/layouts.h"

#include <array>
#include <string_view>

namespace mv {
namespace {

using enum FieldType;

// Header flags value of the cards whose form is shown in a card window of its own.
constexpr uint16_t kFormFlags = 2;
// Carries both display flags; text fields with kFieldDisplayLow alone are the other kind used in
// these tables.
constexpr uint8_t kKeyText = kFieldDisplayHigh | kFieldDisplayLow;
// Lists share kFieldButtonOrList with the buttons, so that flag alone does not tell the two apart;
// kFieldList does.
constexpr uint8_t kListFlags = kFieldButtonOrList | kFieldList;

// name, type, flags, column, row, width, height, record offset, form value[, capacity, form byte]
constexpr std::array<FieldDefinition, 9> kMasterFields{{
    {"filename", kText, kKeyText, 0, 0, 12, 1, 0, 5},
    {"size", kText, kKeyText, 15, 0, 7, 1, 13, 14},
    {"date", kText, kKeyText, 24, 0, 8, 1, 21, 23},
    {"text", kText, kFieldDisplayLow, 0, 2, 46, 1, 30, 32},
    {"dummy", kButton, kFieldButtonOrList, 15, 5, 7, 2, 0, 41},
    {"filename_IDX", kLong, kFieldDisplayLow, 0, 4, 8, 1, 77, 50},
    {"catagory", kText, kKeyText, 34, 0, 3, 1, 81, 59},
    {"catagory_IDX", kLong, kFieldDisplayLow, 11, 4, 8, 1, 85, 68},
    {"directory", kText, kKeyText, 23, 4, 23, 1, 89, 0},
}};

// Table order is form order, not record order: "baud" comes second but is stored last, at 372,
// where its 6 characters and one byte end the record at 379. That is why "where" follows "name"
// directly at 37. On the form the fields stand in two columns, at 0 and 40, with rows 0 to 15 in
// each.
constexpr std::array<FieldDefinition, 32> kCallInfoFields{{
    {"name", kText, kFieldDisplayLow, 0, 0, 36, 1, 0, 5},
    {"baud", kText, kFieldDisplayLow, 0, 1, 6, 1, 372, 14},
    {"where", kText, kFieldDisplayLow, 0, 2, 30, 1, 37, 23},
    {"security", kText, kFieldDisplayLow, 0, 3, 5, 1, 68, 32},
    {"time left", kText, kFieldDisplayLow, 0, 4, 5, 1, 74, 41},
    {"display", kText, kFieldDisplayLow, 0, 5, 8, 1, 80, 50},
    {"p word", kText, kFieldDisplayLow, 0, 6, 13, 1, 89, 59},
    {"user #", kText, kFieldDisplayLow, 0, 7, 6, 1, 103, 68},
    {"time on this visit", kText, kFieldDisplayLow, 0, 8, 5, 1, 110, 77},
    {"time entered", kText, kFieldDisplayLow, 0, 9, 6, 1, 116, 86},
    {"date time", kText, kFieldDisplayLow, 0, 10, 16, 1, 123, 95},
    {"folders", kText, kFieldDisplayLow, 0, 11, 39, 1, 140, 104},
    {"daily d/l now", kText, kFieldDisplayLow, 0, 12, 5, 1, 180, 113},
    {"daily d/l limit", kText, kFieldDisplayLow, 0, 13, 6, 1, 186, 122},
    {"sec max d/l", kText, kFieldDisplayLow, 0, 14, 6, 1, 193, 131},
    {"phone", kText, kFieldDisplayLow, 0, 15, 21, 1, 200, 140},
    {"transfer method", kText, kFieldDisplayLow, 40, 0, 11, 1, 222, 149},
    {"last new", kText, kFieldDisplayLow, 40, 1, 10, 1, 234, 158},
    {"times on", kText, kFieldDisplayLow, 40, 2, 8, 1, 245, 167},
    {"lines per", kText, kFieldDisplayLow, 40, 3, 4, 1, 254, 176},
    {"high message", kText, kFieldDisplayLow, 40, 4, 7, 1, 259, 185},
    {"uploads", kText, kFieldDisplayLow, 40, 5, 8, 1, 267, 194},
    {"downloads", kText, kFieldDisplayLow, 40, 6, 9, 1, 276, 203},
    {"data bits", kText, kFieldDisplayLow, 40, 7, 2, 1, 286, 212},
    {"loc/rem", kText, kFieldDisplayLow, 40, 8, 8, 1, 289, 221},
    {"comm?", kText, kFieldDisplayLow, 40, 9, 7, 1, 298, 230},
    {"b/day", kText, kFieldDisplayLow, 40, 10, 10, 1, 306, 239},
    {"baud rate", kText, kFieldDisplayLow, 40, 11, 7, 1, 317, 248},
    {"already connected", kText, kFieldDisplayLow, 40, 12, 9, 1, 325, 257},
    {"normal /mnp", kText, kFieldDisplayLow, 40, 13, 29, 1, 335, 266},
    {"door #", kText, kFieldDisplayLow, 40, 14, 6, 1, 365, 275},
    {"done", kButton, kFieldButtonOrList, 40, 15, 6, 2, 0, 284},
}};

// The working list cards: one list field and the "dummy" button under it.
constexpr std::array<FieldDefinition, 2> kDisplayListFields{{
    // 80 wide, not 37: a drive, a 23-character directory and a 12-character name already make 38
    // before the two blanks and the size, and the mark step takes path and size from this line.
    {"file path/size", kText, kListFlags, 0, 0, 80, 20, 0, 5, 20},
    {"dummy", kButton, kFieldButtonOrList, 15, 21, 7, 2, 0, 14},
}};
constexpr std::array<FieldDefinition, 2> kDownPathsFields{{
    // 38 wide, not 27: drive, ":", a 23-character directory, "\" and a 12-character name; a cut
    // path would download the wrong file or none. The card is never stored.
    {"download path", kText, kListFlags, 0, 0, 38, 10, 0, 5, 10},
    {"dummy", kButton, kFieldButtonOrList, 10, 11, 7, 2, 0, 14},
}};
// Here the list shows 5 rows and holds 5 entries, unlike the other card with a "parsed list".
constexpr std::array<FieldDefinition, 2> kDoorParserFields{{
    {"parsed list", kText, kListFlags, 0, 0, 39, 5, 0, 5, 5},
    {"dummy", kButton, kFieldButtonOrList, 16, 6, 7, 2, 0, 14},
}};
// Shows 10 rows but holds 30 entries, so the height must not be taken for the capacity.
constexpr std::array<FieldDefinition, 2> kToolParserFields{{
    {"parsed list", kText, kListFlags, 0, 0, 18, 10, 0, 5, 30},
    {"dummy", kButton, kFieldButtonOrList, 5, 11, 7, 2, 0, 14},
}};
// Holds 200 entries behind 15 visible rows, and is the one field in these tables that sets the
// form byte.
constexpr std::array<FieldDefinition, 2> kLidxDirecFields{{
    {"dir. list", kText, kListFlags, 0, 0, 9, 15, 0, 5, 200, 1},
    {"dummy", kButton, kFieldButtonOrList, 1, 16, 7, 2, 0, 14},
}};

// The buttons stand in one row with a blank column between them: the first covers columns 1 to 13,
// the next starts at 15. A longer caption moves all buttons to its right.
constexpr std::array<FieldDefinition, 4> kFunctionFields{{
    {"File search", kButton, kFieldButtonOrList, 1, 1, 13, 2, 0, 5},
    {"Text search", kButton, kFieldButtonOrList, 15, 1, 13, 2, 0, 14},
    {"Cat. search", kButton, kFieldButtonOrList, 29, 1, 13, 2, 0, 23},
    {"Exit", kButton, kFieldButtonOrList, 43, 1, 6, 2, 0, 32},
}};
constexpr std::array<FieldDefinition, 2> kSearchFields{{
    {"search text", kText, kKeyText, 1, 1, 14, 1, 0, 5},
    {"search", kButton, kFieldButtonOrList, 17, 1, 8, 2, 0, 14},
}};
// The entry is 13 wide, one more than "filename" in the master card, so the two fields are not
// interchangeable in size.
constexpr std::array<FieldDefinition, 2> kFileSearchFields{{
    {"filename", kText, kKeyText, 1, 1, 13, 1, 0, 5},
    {"go", kButton, kFieldButtonOrList, 16, 1, 4, 2, 0, 14},
}};
// Also one wider than its master card field, 4 against 3.
constexpr std::array<FieldDefinition, 2> kCatFuncFields{{
    {"catagory", kText, kKeyText, 1, 1, 4, 1, 0, 5},
    {"go", kButton, kFieldButtonOrList, 12, 1, 4, 2, 0, 14},
}};

// The action names repeat the names of button fields letter for letter, so a button is renamed in
// both places. This one serves every card that has a "dummy" button.
constexpr std::array<std::string_view, 1> kDummyAction{"dummy"};
constexpr std::array<std::string_view, 1> kDoneAction{"done"};
constexpr std::array<std::string_view, 1> kSearchAction{"search"};
constexpr std::array<std::string_view, 1> kGoAction{"go"};
// In the order of the buttons in kFunctionFields. A count larger than the list of names would
// compile and leave empty names at the end.
constexpr std::array<std::string_view, 4> kFunctionActions{"File search", "Text search",
                                                            "Cat. search", "Exit"};

}  // namespace

// name, flags, window column, row, width, height, fields, actions
const LayoutDefinition kMasterCard{"master", kFormFlags, 2, 4, 46, 8, kMasterFields, kDummyAction};
// Uses the same field table as kMasterCard, so a change to the record reaches both.
const LayoutDefinition kMasterCardMvfind{"master", kFormFlags, 13, 13, 46, 8, kMasterFields,
                                         kDummyAction};

const LayoutDefinition kCallInfoCard{"callinfo", 0, 1, 1, 78, 18, kCallInfoFields, kDoneAction};
// The window is 39 columns wide and the list field 80, so the window's width says nothing about
// how long a line can be.
const LayoutDefinition kDisplayListCard{"display list", kFormFlags, 20, 0, 39, 24,
                                        kDisplayListFields, kDummyAction};
// Two columns wider than the 38-column list and one row more than the form, whose button ends on
// row 12; a wider list needs a wider window.
const LayoutDefinition kDownPathsCard{"down paths", 0, 40, 2, 40, 14, kDownPathsFields,
                                      kDummyAction};
const LayoutDefinition kDoorParserCard{"parser", 0, 19, 8, 41, 9, kDoorParserFields,
                                       kDummyAction};

// Has the same card name and field names as kDoorParserCard, so the name alone does not identify
// the layout.
const LayoutDefinition kToolParserCard{"parser", 0, 60, 2, 20, 14, kToolParserFields,
                                       kDummyAction};
const LayoutDefinition kLidxDirecCard{"lidx direc", 0, 2, 2, 11, 19, kLidxDirecFields,
                                      kDummyAction};

// The last button covers columns 43 to 48, and the 51 columns leave two beyond the form's 49.
const LayoutDefinition kFunctionCard{"function", kFormFlags, 13, 2, 51, 4, kFunctionFields,
                                     kFunctionActions};
const LayoutDefinition kSearchCard{"search card", kFormFlags, 25, 10, 27, 4, kSearchFields,
                                   kSearchAction};
const LayoutDefinition kFileSearchCard{"file search", kFormFlags, 25, 10, 22, 4,
                                       kFileSearchFields, kGoAction};
// Wide enough for its window's title, " Enter Catagory ".
const LayoutDefinition kCatFuncCard{"cat func", kFormFlags, 28, 10, 18, 4, kCatFuncFields,
                                    kGoAction};

}  // namespace mv
