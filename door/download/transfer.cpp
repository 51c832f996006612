#include "door/download/transfer.h"

#include "door/download/download.h"
#include "line/dosfile/dos_program.h"
#include "platform/dos/dos.h"
#include "platform/runtime/design_grid.h"

namespace mv {

namespace {
constexpr uint16_t kGetReturnCode = 0x4D00;
constexpr uint16_t kDriverScreenMode = 2;
}  // namespace

bool DriverTakesPath(std::string_view path) { return path.find_first_of(" \t\r\n") == std::string_view::npos; }

std::string TransferCommand(const Door& door, std::string_view protocolLetters, std::string_view target) {
  std::string command = " port " + std::to_string(LinePort(door.session)) + " speed " +
                        door.caller.Get("baud rate") + " handshake both  " + std::string(protocolLetters) + " " +
                        std::string(target);
  if (command.size() > kTransferCommandChars) command.resize(kTransferCommandChars);
  return command;
}

uint8_t RunTransfer(Door& door) {
  DoorSession& s = door.session;
  ShowDownloadPanelText(door, kPanelTransfer);
  if (!s.transferFound || s.overLimit) return 0;
  door.SendLineEnd();
  door.Send("Start your download!", '\r', kLongDrain);
  // A line of its own: the receiver's start sequence would be drawn over the message.
  door.SendLineEnd();
  // A driver that does not end is stopped once the caller's time and a minute's grace are over.
  double secondsLeft = s.timeLeftTicks > 0 ? double(s.timeLeftTicks) / kTicksPerSecond : 0;
  door.dos.setChildTimeLimit(uint32_t(secondsLeft) + kDriverGraceSeconds);
  uint8_t status = 0;
  std::string program(kProtocolDriver);
  RunProgram(door.screen.screen(), std::span<const char>(s.transferCommand.c_str(), s.transferCommand.size() + 1),
             std::span<const char>(program.c_str(), program.size() + 1), kDriverScreenMode, status);
  door.dos.setChildTimeLimit(0);
  uint16_t ax = kGetReturnCode, bx = 0, cx = 0, dx = 0, di = 0, si = 0, ds = 0, es = 0;
  DosCall(door.machine, ax, bx, cx, dx, di, si, ds, es);
  s.returnCode = ax;
  return status;
}

}  // namespace mv
