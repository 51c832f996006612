// The modem and line status of a port, and the carrier test built on it.
#include "line/serial/uart_registers.h"
#include "line/terminal/service_calls.h"
#include "line/terminal/terminal.h"

namespace mv {

void GetPortStatus(vpc::Machine& m, uint16_t port, uint8_t& lineStatus, uint8_t& modemStatus,
                   SerialStatus& status) {
  uint16_t ax = DriverPortStatus(m, portIndexFromValue(port));
  lineStatus = uint8_t(ax >> 8);
  modemStatus = uint8_t(ax);
  status = kSerialDone;
}

void CarrierPresent(vpc::Machine& m, uint16_t port, uint16_t& result) {
  // The modem status alone: the line status that the port status also reads is not needed here,
  // and this test runs once in every turn of the door's loops.
  result = (DriverModemStatus(m, portIndexFromValue(port)) & kMsrDcd) ? 1 : 0;
}

}  // namespace mv
