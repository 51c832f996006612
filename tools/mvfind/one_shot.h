#pragma once
// mvfind's searches without the menu, for scripts and shells: one search, its result lines on
// standard output (one a line, trailing blanks dropped), and an exit status as grep gives it.
#include <iosfwd>
#include <string>

#include "tools/mvfind/catalog.h"

namespace mv {

enum class SearchKind : uint8_t { kMenu = 0, kFile = 1, kText = 2, kCategory = 3 };

struct MvfindOptions {
  SearchKind kind = SearchKind::kMenu;
  std::string value;
};

// Exit statuses of a one-shot search.
constexpr int kFoundExit = 0;
constexpr int kNothingExit = 1;
constexpr int kTroubleExit = 2;  // a bad option or a catalog that cannot be opened

// --file=NAME, --text=WORD, --cat=CATEGORY, for the launcher's option parser: true when the
// option is mvfind's; `error` refuses it (a second search, a file search without a name).
bool TakeMvfindOption(const std::string& name, const std::string& value, MvfindOptions& options,
                      std::string& error);

// Runs the search the options name on the catalog in the current directory.
int RunOneShot(Catalog& catalog, const MvfindOptions& options, std::ostream& out, std::ostream& err);

}  // namespace mv
