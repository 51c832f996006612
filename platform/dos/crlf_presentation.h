#pragma once
// Unix text for DOS programs. A board or a sysop on Linux may write a drop file or a list with
// LF-only line ends; DOS line readers end a line at CR and keep a lone LF as a character. A
// launcher names the text files its program reads, and each that has a lone LF is presented to
// the program with CR LF line ends: DOS reads a converted, sealed copy in memory, the host file
// stays as it is, and the operator is told once per file.
//
//   std::vector<std::string> notes;
//   vpc::presentWithCrLf(pc.dos(), "C:", {"door.sys", "marvoth.cfg"}, notes);
//   for (const std::string& n : notes) tellOperator(n);
#include <string>
#include <string_view>
#include <vector>

namespace vpc {

class Dos;

// `dosDir` is a drive ("C:") or a DOS directory ("D:\LISTS"); each name is looked up in it
// case-blind. A missing file is skipped without a note (the program reports it as it would).
// Returns the number of files presented; appends one note per file presented or that could not be.
int presentWithCrLf(Dos& dos, std::string_view dosDir, const std::vector<std::string>& names,
                    std::vector<std::string>& notes);

// The bytes with a CR put before every LF that has none; `previous` is the byte before them
// (updated to their last byte). True when any was added.
bool addCrBeforeLoneLf(std::string_view in, std::string& out, char& previous);

}  // namespace vpc
