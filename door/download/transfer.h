#pragma once
// The protocol driver's side of a download: the command tail it is given, running it, and its
// return code.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"

namespace mv {

inline constexpr std::string_view kProtocolDriver = "dsz.com";
inline constexpr std::string_view kBatchList = "files.txm";
constexpr size_t kTransferCommandChars = 79;
// The door waits this long past the caller's time for a driver that does not end.
constexpr uint32_t kDriverGraceSeconds = 60;

// Whether the protocol driver takes `path` as the one file it names: its command tail has no
// quoting (a blank or a tab starts another word, which it would send too) and its batch list
// holds one path a line. A card whose directory or name breaks this is not sent.
bool DriverTakesPath(std::string_view path);

// " port N speed <baud rate> handshake both  <letters> <target>", cut to 79 characters. N is the
// door's own port, so the driver opens the line the caller is on.
std::string TransferCommand(const Door& door, std::string_view protocolLetters, std::string_view target);

// "TX file(s)" on the panel; with a file found (or a batch) and no limit in the way, tells the
// caller to start and runs the driver with the transfer command; the return code from DOS
// function 4Dh. Returns the status of RunProgram, 0 when the driver did not run.
uint8_t RunTransfer(Door& door);

}  // namespace mv
