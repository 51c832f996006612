#pragma once
// userinfo.dat, the board's file of the caller's values, one per line: the door puts the files and
// the thousands of bytes of this run into lines 17 and 18 and leaves every other byte as it was.
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

constexpr int kFilesLine = 17;
constexpr int kKiloBytesLine = 18;

// The file's bytes with lines 17 and 18 replaced; a shorter file first gets empty lines up to
// line 16. Lines end at LF, CR LF or a lone CR, and keep their own ends; new lines end in CR LF.
// What follows a Ctrl-Z (and the Ctrl-Z) stays at the end, as text readers stop there.
std::string ReplaceTotalsLines(std::string_view file, std::string_view filesText, std::string_view kiloBytesText);

}  // namespace mv
