#pragma once
// Files the door writes for the board and the operator (marvoth.log, userinfo.dat, files.txm):
// one that cannot be written (a read-only or full directory, the wrong owner, a link out of the
// drive) is said once per file on the operator's notes, which the status panel and the
// launcher's diagnostics show. So is a catalog a search cannot open. The caller's session goes
// on as before.
#include <string>
#include <string_view>

#include "door/session/door_session.h"
#include "platform/dos/dos_error.h"

namespace mv {

void NoteUnwritable(DoorSession& s, std::string_view file, std::string_view why);
// What an open of the catalog found wrong that its status cannot say (a damaged commit log beside
// it, which the door reads past), said once; nothing when `problem` is empty.
void NoteCatalogProblem(DoorSession& s, std::string_view problem);

// The catalog did not open for a search (every search then lists nothing): its open status and
// what that status means, said once per session. True when it was said now.
bool NoteCatalogUnopened(DoorSession& s, std::string_view catalog, uint8_t status, bool indexed);

// Why a DOS call failed, in a few words.
std::string DosFailureText(vpc::DosError e);

}  // namespace mv
