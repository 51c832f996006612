#include "door/file_problems.h"

namespace mv {

void NoteUnwritable(DoorSession& s, std::string_view file, std::string_view why) {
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
