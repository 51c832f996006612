#pragma once
// The 8259A's ports on the PC and the command words written to them, as the datasheet names them.
#include <cstdint>

namespace vpc {

enum PicPort : uint16_t {
  kMasterCommand = 0x20,
  kMasterData = 0x21,
  kSlaveCommand = 0xA0,
  kSlaveData = 0xA1,
};

enum PicCommand : uint8_t {
  kIcw1Init = 0x10,      // bit 4 on the command port starts initialisation
  kIcw1NeedIcw4 = 0x01,
  kOcw3Marker = 0x08,    // bit 3 set, bit 4 clear: OCW3
  kOcw3ReadIrr = 0x0A,
  kOcw3ReadIsr = 0x0B,
  kOcw2NonSpecificEoi = 0x20,
  kOcw2SpecificEoi = 0x60,  // low three bits name the level
};

}  // namespace vpc
