/*
 * Brings the driver up directly, then reaches it only by loading registers and raising interrupt
 * 14h.
 */
#include "line/serial/serial_calls.h"

#include "line/serial/serial_constants.h"
#include "platform/machine/machine.h"

namespace mv {

void InstallSerialDriver(SerialDriver& driver) { driver.install(); }

void InitPort(vpc::Machine& m, uint16_t port, uint16_t speedCode, uint16_t parity, uint16_t dataBits,
              uint16_t stopBits) {
  if (speedCode > kMaxSpeedCode) return;
  vpc::Regs r;
  r.setAh(kFnExtendedInitialise);
  r.dx = uint16_t((port == 0 ? 1 : port) - 1);
  r.setBh(uint8_t(parity));
  // The service takes codes, not counts: 1 stop bit goes in as 0, 8 data bits as 3.
  r.setBl(uint8_t(stopBits - 1));
  r.setCh(uint8_t(dataBits - 5));
  r.setCl(uint8_t(speedCode));
  m.int86(kSerialServiceVector, r);
}

void RemoveSerialDriver(vpc::Machine& m) {
  vpc::Regs r;
  r.setAh(kFnRemoveDriver);
  m.int86(kSerialServiceVector, r);
}

}  // namespace mv
