// door.sys as the board wrote it, read into the caller record and the session, and the line
// settings derived from it.
#include <cstdlib>

#include "door/door_flow.h"
#include "door/session/line_settings.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::fuzz;
  EmptyScratch();
  WriteScratchFile("door.sys", std::string_view(reinterpret_cast<const char*>(data), size));
  DoorPc pc;
  mv::Door& door = pc.makeDoor();
  mv::ReadDropFile(door);
  mv::DeriveLineSettings(door.caller, door.session);
  // Every field keeps to its width, and the derived values to their tables.
  if (door.caller.Get("name").size() > 36 || door.caller.Get("comm?").size() > 7) std::abort();
  if (door.session.port < 0 || door.session.port > 2 || door.session.speedCode < 0 || door.session.speedCode > 10)
    std::abort();
  return 0;
}
