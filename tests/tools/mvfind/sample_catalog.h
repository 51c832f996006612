#pragma once
// The small catalog the mvfind tests search: two categories, the second utility run apart from
// the first, "zip" in some descriptions (the first card's among them) and not in others.
#include <string>
#include <vector>

#include "tests/tools/mvfind/mvfind_fixture.h"

namespace mv::test {

inline const std::vector<CatalogCard> kSampleCards = {
    {"README.TXT", "1234", "01-02-95", "Read me first: zip and unzip help", "UTL", "\\UTIL\\"},
    {"PKZIP.EXE", "42166", "03-04-94", "Zip archiver", "UTL", "\\UTIL\\"},
    {"DOOM.ZIP", "2300000", "12-10-93", "Doom shareware, zip", "GAM", "\\GAMES\\ACTION\\"},
    {"CHESS.ZIP", "81234", "05-06-92", "Chess game", "GAM", "\\GAMES\\"},
    {"UNZIP.EXE", "30210", "07-08-93", "Unpacks ZIP files", "UTL", "\\UTIL\\ARCHIVE\\"},
    {"TETRIS.COM", "12000", "01-01-90", "Falling blocks", "GAM", "\\GAMES\\"},
};

// Their result lines: name from column 1, size from 14, date from 21, description from 29.
inline const std::vector<std::string> kSampleLines = {
    "README.TXT   1234   01-02-95Read me first: zip and unzip help",
    "PKZIP.EXE    42166  03-04-94Zip archiver",
    "DOOM.ZIP     230000012-10-93Doom shareware, zip",
    "CHESS.ZIP    81234  05-06-92Chess game",
    "UNZIP.EXE    30210  07-08-93Unpacks ZIP files",
    "TETRIS.COM   12000  01-01-90Falling blocks",
};

// Their one-shot lines: a blank between every two fields (DOOM.ZIP's size fills its column).
inline const std::vector<std::string> kSampleOneShotLines = {
    "README.TXT   1234    01-02-95 Read me first: zip and unzip help",
    "PKZIP.EXE    42166   03-04-94 Zip archiver",
    "DOOM.ZIP     2300000 12-10-93 Doom shareware, zip",
    "CHESS.ZIP    81234   05-06-92 Chess game",
    "UNZIP.EXE    30210   07-08-93 Unpacks ZIP files",
    "TETRIS.COM   12000   01-01-90 Falling blocks",
};

}  // namespace mv::test
