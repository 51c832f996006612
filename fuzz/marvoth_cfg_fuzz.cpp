// marvoth.cfg: the CD drive and the door directory.
#include <cstdlib>

#include "door/door_flow.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv::fuzz;
  EmptyScratch();
  WriteScratchFile("marvoth.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
  DoorPc pc;
  mv::Door& door = pc.makeDoor();
  mv::ReadDoorConfiguration(door);
  // Texts of the session hold at most 80 characters.
  if (door.session.cdDrive.size() > 80 || door.session.doorDirectory.size() > 80) std::abort();
  return 0;
}
