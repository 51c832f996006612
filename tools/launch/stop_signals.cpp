/*
 * Registers one key code for two signals, so both ask for a stop the same way.
 */
#include "tools/launch/stop_signals.h"

#include <csignal>

#include "platform/screen/operator_signal.h"
#include "platform/screen/scan_codes.h"

namespace mv::launch {

void EscapeOnStopSignals() {
  vpc::OperatorSignal::alsoOn(SIGINT, vpc::kKeyEscape);
  vpc::OperatorSignal::alsoOn(SIGTERM, vpc::kKeyEscape);
}

}  // namespace mv::launch
