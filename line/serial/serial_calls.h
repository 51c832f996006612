#pragma once
// What the rest of the program calls to bring the serial driver up and down.
#include <cstdint>

#include "line/serial/serial_driver.h"

namespace vpc {
class Machine;
}

namespace mv {

// Makes the driver the serial service (interrupt 14h); a second call changes nothing.
void InstallSerialDriver(SerialDriver& driver);

// Sets up port 1-4 (0 counts as 1) through function 04h. A speed code above 10 names no rate and
// is refused: the port is left as it was.
void InitPort(vpc::Machine& m, uint16_t port, uint16_t speedCode, uint16_t parity, uint16_t dataBits,
              uint16_t stopBits);

// Function 06h: every hooked vector back to what it was, DTR left on, vector 14h restored.
void RemoveSerialDriver(vpc::Machine& m);

}  // namespace mv
