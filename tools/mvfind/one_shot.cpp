/*
 * Runs one search without the menu. TakeMvfindOption records the kind and value, and RunOneShot
 * opens the catalog in the way that kind needs, prints matches as they are found and turns the
 * outcome into the exit status.
 */
#include "tools/mvfind/one_shot.h"

#include <ostream>

#include "tools/mvfind/result_line.h"

namespace mv {

namespace {

void Print(std::ostream& out, const CardLayout& card) { out << OneShotLine(card) << '\n'; }

void CannotOpen(std::ostream& err, uint8_t status) { err << "mvfind: " << OpenStatusText(status) << '\n'; }

}  // namespace

bool TakeMvfindOption(const std::string& name, const std::string& value, MvfindOptions& options,
                      std::string& error) {
  SearchKind kind;
  if (name == "file") kind = SearchKind::kFile;
  else if (name == "text") kind = SearchKind::kText;
  else if (name == "cat") kind = SearchKind::kCategory;
  else return false;
  // A kind other than kMenu means an earlier option was taken: with --file=A --text=B, the second
  // call sees kFile and sets the error.
  if (options.kind != SearchKind::kMenu) error = "one search at a time (--file, --text or --cat)";
  else if (kind == SearchKind::kFile && value.empty()) error = "needs a file name";
  options.kind = kind;
  options.value = value;
  // True even with `error` set, since the name was recognised; false is kept for names that belong
  // elsewhere.
  return true;
}

int RunOneShot(Catalog& catalog, const MvfindOptions& options, std::ostream& out, std::ostream& err) {
  bool found = false;
  if (options.kind == SearchKind::kText) {
    OpenStatus status = catalog.OpenCards();
    if (status != OpenStatus::kDone) return CannotOpen(err, uint8_t(status)), kTroubleExit;
    catalog.ScanText(options.value, [&](bool matched) {
      if (matched) Print(out, catalog.card());
      found = found || matched;
      // Goes on after a match, so every matching card is printed.
      return true;
    });
    catalog.CloseCards();
  } else {
    bool file = options.kind == SearchKind::kFile;
    IndexStatus status = catalog.OpenIndexed(file ? kCatalogDefinition : kCategoryIndexName);
    if (status != IndexStatus::kDone) return CannotOpen(err, uint8_t(status)), kTroubleExit;
    ClearCard(catalog.card());
    if (file && catalog.LookUpFileName(options.value)) {
      Print(out, catalog.card());
      found = true;
    } else if (!file && catalog.LookUpCategory(options.value)) {
      // The card the look-up found is visited first, so it must still be in the record buffer
      // here.
      catalog.ListCategory([&] {
        Print(out, catalog.card());
        return true;
      });
      found = true;
    }
    catalog.CloseIndexed();
  }
  out.flush();
  return found ? kFoundExit : kNothingExit;
}

}  // namespace mv
