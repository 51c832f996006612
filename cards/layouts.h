#pragma once
// The card types of the system, as constant data. Build a working layout (block and record
// buffer) with CardLayout::Build(kMasterCard) and so on.
#include "cards/card_layout.h"

namespace mv {

// The catalog card "master", 113-byte record, in the window the door, mvbuild and mvconv use.
extern const LayoutDefinition kMasterCard;
// The same card in mvfind's window; only the window position differs.
extern const LayoutDefinition kMasterCardMvfind;

// The door's cards.
extern const LayoutDefinition kCallInfoCard;     // "callinfo": 31 texts in form order, record 379
extern const LayoutDefinition kDisplayListCard;  // "display list": list "file path/size" 80 x 20
extern const LayoutDefinition kDownPathsCard;    // "down paths": list "download path" 38 x 10
extern const LayoutDefinition kDoorParserCard;   // "parser": list "parsed list" 39 x 5

// mvbuild's and mvconv's cards.
extern const LayoutDefinition kToolParserCard;   // "parser": list "parsed list" 18 x 30
extern const LayoutDefinition kLidxDirecCard;    // "lidx direc": list "dir. list" 9 x 200

// mvfind's cards.
extern const LayoutDefinition kFunctionCard;     // "function": the four menu buttons
extern const LayoutDefinition kSearchCard;       // "search card": "search text" 14, "search"
extern const LayoutDefinition kFileSearchCard;   // "file search": "filename" 13, "go"
extern const LayoutDefinition kCatFuncCard;      // "cat func": "catagory" 4, "go"

}  // namespace mv
