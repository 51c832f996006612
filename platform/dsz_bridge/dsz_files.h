#pragma once
// The host files behind the DOS paths of a protocol driver's command: every path goes through
// the drive mappings, so nothing outside a drive's directory is reached, and must name an
// existing file; a list file gives one DOS path per line (CR LF or LF; blanks around a path are
// dropped; an empty line names no file).
#include <string>
#include <vector>

#include "platform/dsz_bridge/dsz_command.h"

namespace vpc {

class Dos;
class SessionCopies;

// Returns an empty text when every item named files, else what is wrong. A file without a host
// file of its own (on a disc image) is handed over as a copy in `copies`; without copies it is refused.
std::string hostFilesFor(const Dos& dos, const std::vector<DszItem>& items, std::vector<std::string>& hostFiles,
                         SessionCopies* copies = nullptr);

}  // namespace vpc
