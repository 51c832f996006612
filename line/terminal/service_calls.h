#pragma once
// The terminal operations' side of interrupt 14h: one small call per driver function.
#include <cstdint>
#include <span>

namespace vpc {
class Machine;
}

namespace mv {

struct BufferStatus {
  uint8_t error = 0;
  uint16_t transmitCount = 0;
  uint16_t receiveCount = 0;
  uint16_t transmitSize = 0;
  uint16_t receiveSize = 0;
};

// Driver index of a port given as a variable: its low byte, 0 counting as port 1.
int portIndexFromVariable(uint16_t port);
// Driver index of a port given by value: port - 1, no correction.
inline int portIndexFromValue(uint16_t port) { return int(port) - 1; }
inline bool validPortIndex(int index) { return index >= 0 && index < 16; }

// Function 60h. An index outside 0-15 names no port and reads as one never set up; the driver
// itself would fold it onto another port.
BufferStatus QueryBufferStatus(vpc::Machine& m, int index);
// Function 60h's receive count alone. The listings ask for it at every card: taking the one
// register keeps the processor from reading back the driver's separate register writes as one
// wide load, which it cannot forward from its stores.
uint16_t DriverReceiveCount(vpc::Machine& m, int index);
// Function 01h; true unless the reply has bit 7 of AH set.
bool DriverSendByte(vpc::Machine& m, int index, uint8_t byte);
// Function 61h with up to four bytes, sent in order; true unless the reply has bit 7 of AH set.
bool DriverSendBytes(vpc::Machine& m, int index, std::span<const uint8_t> bytes);
// Function 02h; the byte in AL as it comes back.
uint8_t DriverReceiveByte(vpc::Machine& m, int index);
// Function 03h: AH line status, AL modem status.
uint16_t DriverPortStatus(vpc::Machine& m, int index);
// Function 62h: the modem status (0 for a port never set up).
uint8_t DriverModemStatus(vpc::Machine& m, int index);
// Function 0Bh.
void DriverFlushInput(vpc::Machine& m, int index);

}  // namespace mv
