#pragma once
// The work file beside an open card file: "~LW~" and a number n >= 1 in hexadecimal, least
// significant digit first (1 .. F, 01, 11, ..., F1, 02, ...), in the card file's directory. It
// holds the card file's index area, from offset 0, while the file is open.
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/dos_io.h"

namespace mv {

// A card file's name and its work file's path must each fit in 70 bytes with the NUL.
constexpr size_t kCardPathLimit = 70;
constexpr uint32_t kLastWorkNumber = 0xFFFF;  // four digits fill the 8-character name
constexpr std::string_view kWorkFilePrefix = "~LW~";

// "~LW~" + the digits of n.
std::string WorkFileName(uint32_t n);
// The directory part of a DOS path, with its drive and ending separator ("C:\DATA\", "C:", "").
std::string_view DirectoryOf(std::string_view path);

// Whether a directory entry of that name exists, hidden, system and directory entries included.
// The DTA is the caller's again afterwards.
bool DosNameExists(DosIo& dos, std::string_view path, uint16_t& error);

}  // namespace mv
