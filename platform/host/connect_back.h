#pragma once
// A connection to a board that gives the door a TCP port to connect back to.
#include <string>

#include "platform/host/unique_fd.h"

namespace vpc {

// Connects to `host`:`port` (a name or a numeric address), waiting at most `timeoutMillis`.
// Returns the connected socket (non-blocking), or an empty one with the reason in `error`.
UniqueFd connectBack(const std::string& host, int port, std::string& error, int timeoutMillis = 10000);

}  // namespace vpc
