/*
 * Asks DOS for the date or the time and unpacks the result registers into a plain struct, one
 * interrupt call per reading.
 */
#include "line/clock/dos_clock.h"

#include "line/dosfile/dos_abi.h"
#include "platform/machine/machine.h"

namespace mv {

DosDate ReadDate(vpc::Machine& m) {
  vpc::Regs r;
  r.setAh(kDosGetDate);
  m.int86(kDosVector, r);
  return DosDate{r.cx, r.dh(), r.dl(), r.al()};
}

TimeOfDay ReadTimeOfDay(vpc::Machine& m) {
  vpc::Regs r;
  r.setAh(kDosGetTime);
  m.int86(kDosVector, r);
  return TimeOfDay{r.ch(), r.cl(), r.dh(), r.dl()};
}

}  // namespace mv
