#pragma once
// The door from start to return: the start-up steps, the greeting, the session and the end steps.
#include <string_view>

#include "door/door.h"

namespace mv {

// The greeting's title line: the product and its maker.
inline constexpr std::string_view kTitleBanner = "Marvoth CD-ROM File Library, from the Marvoth Project";

// marvoth.cfg: the CD drive (trailing blanks removed) and the door directory.
void ReadDoorConfiguration(Door& door);
// door.sys into the caller record and the session.
void ReadDropFile(Door& door);
void Greeting(Door& door);
// Files and thousands of bytes of this run into lines 17 and 18 of userinfo.dat.
void WriteTotals(Door& door);

// Every start and end step in order; the exit code, always 0.
int DoorMain(Door& door);

}  // namespace mv
