#pragma once
// A tool is stopped the way its operator stops it at the keyboard: SIGINT and SIGTERM press
// Escape on the local screen, so the run finishes the line it is on and closes everything, and
// the files it works on stay whole. Call before the virtual PC's screen is made.
namespace mv::launch {

void EscapeOnStopSignals();

}  // namespace mv::launch
