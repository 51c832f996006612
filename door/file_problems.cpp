/*
 * Problems become lines of text in the session's operatorNotes, and that same list is the memory
 * of what has been said: every Note function searches it before it adds. Two of them match on the
 * opening words, so the reason may differ, while the catalog problem must match in full. Nothing
 * is drawn here; a caller that wants the notes on the panel shows them itself.
 */
#include "door/file_problems.h"

namespace mv {

void NoteUnwritable(DoorSession& s, std::string_view file, std::string_view why) {
  // The reason stays out of the prefix: after "userinfo.dat cannot be written: too many open
  // files", a later "access denied" for that file adds nothing.
  std::string prefix = std::string(file) + " cannot be written";
  for (const std::string& note : s.operatorNotes)
    if (note.compare(0, prefix.size(), prefix) == 0) return;
  s.operatorNotes.push_back(prefix + ": " + std::string(why));
}

void NoteCatalogProblem(DoorSession& s, std::string_view problem) {
  if (problem.empty()) return;
  const std::string note = "catalog: " + std::string(problem);
  for (const std::string& seen : s.operatorNotes)
    if (seen == note) return;
  s.operatorNotes.push_back(note);
}

namespace {
// The card file's open statuses, and the index engine's own where it has its own numbers.
std::string openStatusText(uint8_t status, bool indexed) {
  // These two must come before the switch, where 6 means memory alone and 10 would fall to the
  // default text.
  if (indexed && status == 6) return "no usable index definition, or no memory";
  if (indexed && status == 10) return "an index file cannot be opened or is damaged";
  switch (status) {
    case 2: return "it is not there, or cannot be opened";
    case 4: return "it is no card file, or its work file cannot be set up (a full or read-only directory?)";
    case 5: return "its card layout is not the catalog's";
    case 6: return "no memory";
    case 7: return "its password was refused";
    case 9: return "the work file it names is missing (run cardfix)";
    default: return "it cannot be opened";
  }
}
}  // namespace

bool NoteCatalogUnopened(DoorSession& s, std::string_view catalog, uint8_t status, bool indexed) {
  std::string prefix = std::string(catalog) + " cannot be opened";
  for (const std::string& note : s.operatorNotes)
    if (note.compare(0, prefix.size(), prefix) == 0) return false;
  s.operatorNotes.push_back(prefix + " for a search: status " + std::to_string(status) + ", " +
                            openStatusText(status, indexed));
  // CategorySearch redraws the operator's notes only on true, so repeated failures leave the panel
  // alone.
  return true;
}

std::string DosFailureText(vpc::DosError e) {
  switch (e) {
    case vpc::DosError::kAccessDenied: return "access denied (read-only, or another owner's)";
    case vpc::DosError::kWriteFault:
    case vpc::DosError::kGeneralFailure: return "write error (disk full?)";
    case vpc::DosError::kTooManyOpenFiles: return "too many open files";
    case vpc::DosError::kPathNotFound: return "no such directory";
    default: return "DOS error " + std::to_string(vpc::code(e));
  }
}

}  // namespace mv
