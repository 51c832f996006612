#pragma once
// The settings the door derives from the caller record: line pacing, transfer rate and speed
// text from the connect speed, the port's speed code, line format and port number, the daily
// limits and the time left.
#include "door/session/call_info.h"
#include "door/session/door_session.h"

namespace mv {

// In this order: "baud", "baud rate", "data bits", "comm?"; then the daily limits and the time
// left in minutes and ticks.
void DeriveLineSettings(const CallInfo& caller, DoorSession& session);

// The parts on their own, for the tables' sake.
void DeriveFromConnectSpeed(const std::string& baud, DoorSession& session);
int16_t SpeedCodeFor(const std::string& baudRate);
void DeriveLineFormat(const std::string& dataBits, DoorSession& session);
int16_t PortFor(const std::string& comm);

}  // namespace mv
