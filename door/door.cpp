/*
 * Thin wrappers that put the door's sends, receive count, carrier check and pauses on the
 * session's port, so the flows pass only text and waits. The status and sent count of each serial
 * call stay local and are dropped here; a flow learns of a lost caller by asking Carrier.
 */
#include "door/door.h"

#include <algorithm>
#include <string>

#include "line/terminal/terminal.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/screen/screen.h"

namespace mv {

// Members are built in the order the class declares them, so store has to stay declared ahead of
// engine, which is built on it.
Door::Door(vpc::Machine& m, vpc::Dos& d, vpc::Screen& s)
    : machine(m), dos(d), runTime(m, s), screen(s), serial(m), timers(m), store(m), engine(store) {}

void Door::Send(std::string_view text, uint16_t endCharacter, uint16_t drainSeconds) {
  // A string_view need not end in a NUL. The copy supplies one and the span takes it in, so "abc"
  // is passed as four characters.
  std::string buffer(text);
  SerialStatus status = kSerialDone;
  uint16_t sent = 0;
  SendText(machine, LinePort(session), std::span<const char>(buffer.c_str(), buffer.size() + 1), 0, 1,
           endCharacter, drainSeconds, status, sent);
}

void Door::SendCharacter(uint8_t c, uint16_t drainSeconds) {
  SerialStatus status = kSerialDone;
  SendChar(machine, LinePort(session), c, drainSeconds, status);
}

void Door::SendLineEnd() {
  SerialStatus status = kSerialDone;
  SendTwoBytes(machine, LinePort(session), '\r', kShortDrain, status);
  SendTwoBytes(machine, LinePort(session), '\n', kShortDrain, status);
}

uint16_t Door::Waiting() {
  uint16_t count = 0;
  ReceiveCount(machine, LinePort(session), count);
  return count;
}

bool Door::Carrier() {
  uint16_t carrier = 0;
  CarrierPresent(machine, LinePort(session), carrier);
  return carrier != 0;
}

void Door::Wait(uint32_t millis) {
  // The carrier is looked at once a clock tick.
  constexpr uint32_t kSliceMillis = 55;
  // Wait(100) pauses 55 and then 45 milliseconds; waited then stands at 110 and the loop ends.
  // With no carrier at the start it returns at once.
  for (uint32_t waited = 0; waited < millis && Carrier(); waited += kSliceMillis)
    runTime.waitMillis(std::min(kSliceMillis, millis - waited));
}

void Door::RestartInactivity() { SetTimer(timers, kInactivityTimer, kInactivityTicks); }

}  // namespace mv
