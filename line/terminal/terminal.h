#pragma once
// The remote terminal operations: every byte the door exchanges with its caller goes through
// these, and from them through the serial service (interrupt 14h). Waits run against deadlines
// on the DOS clock; a time-out of 0 means no waiting.
//
// Ports are 1-based (1 = COM1). SendText, SendChar, SendTwoBytes, ReceiveChar, ReceiveText and
// WaitSendDrained use the port's low byte and take 0 as port 1; ReceiveCount, FlushInput,
// GetPortStatus and CarrierPresent take the port as it is. A port that names no driver port
// (outside 1-16) behaves as one that was never set up.
#include <cstdint>
#include <span>

#include "line/terminal/serial_status.h"

namespace vpc {
class Machine;
}

namespace mv {

// End character value that sends nothing.
constexpr uint16_t kNoEndCharacter = 257;
// Texts are addressed by column 1 to 80.
constexpr int kLineWidth = 80;

// Sends `length` bytes of `text` from `startColumn` (0 counts as 1), NULs included, or up to the
// NUL when length is 0; nothing beyond column 80 or the end of `text` goes out. Then the end
// character if it is below 256. `sent` counts what was handed to the driver.
void SendText(vpc::Machine& m, uint16_t port, std::span<const char> text, uint16_t length,
              uint16_t startColumn, uint16_t endCharacter, uint16_t timeout, SerialStatus& status,
              uint16_t& sent);
void SendChar(vpc::Machine& m, uint16_t port, uint8_t character, uint16_t timeout, SerialStatus& status);
// The low byte, then the high byte: a character code followed by a NUL.
void SendTwoBytes(vpc::Machine& m, uint16_t port, uint16_t value, uint16_t timeout, SerialStatus& status);
// SendTwoBytes of `first`, then of `second`, both without a time-out: the same four bytes, handed
// to the driver in one call.
void SendTwoBytesTwice(vpc::Machine& m, uint16_t port, uint16_t first, uint16_t second, SerialStatus& status);

// One character (0..255); 21 when nothing is waiting and time-out is 0, `character` untouched.
void ReceiveChar(vpc::Machine& m, uint16_t port, uint16_t& character, uint16_t timeout, SerialStatus& status);
// Maximum 0: line mode, up to and including a control character or DEL, at most 79 characters.
// Otherwise exactly `maximum` characters, clipped at column 80. Stored from `startColumn`, always
// followed by a NUL; nothing is stored beyond the end of `buffer`.
void ReceiveText(vpc::Machine& m, uint16_t port, std::span<char> buffer, uint16_t maximum,
                 uint16_t startColumn, uint16_t timeout, SerialStatus& status, uint16_t& count);
void ReceiveCount(vpc::Machine& m, uint16_t port, uint16_t& count);
void FlushInput(vpc::Machine& m, uint16_t port);
// `pending` = bytes still in the transmit ring (left as it was if the driver reports an error).
void WaitSendDrained(vpc::Machine& m, uint16_t port, uint16_t timeout, uint16_t& pending);
// 1 while the modem status shows carrier detect, else 0 (driver function 62h).
void CarrierPresent(vpc::Machine& m, uint16_t port, uint16_t& result);
void GetPortStatus(vpc::Machine& m, uint16_t port, uint8_t& lineStatus, uint8_t& modemStatus,
                   SerialStatus& status);

}  // namespace mv
