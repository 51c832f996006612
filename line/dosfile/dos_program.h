#pragma once
// Memory, child programs and plain DOS calls.
#include <cstdint>
#include <span>

namespace vpc {
class Machine;
class Screen;
}  // namespace vpc

namespace mv {

enum RunProgramStatus : uint8_t {
  kRunDone = 1,
  kRunNoProgramName = 2,
  kRunNotFound = 3,  // program or path not found
  kRunNoMemory = 4,
  kRunFailed = 5,
};

// Size in bytes of the largest free DOS memory block.
void FreeMemory(vpc::Machine& m, uint32_t& bytes);

// Runs a program through the screen driver's child-program service with the display switched
// for it (mode - 1 goes to the driver; the door passes 2). Name and tail count up to their first
// character at or below CR. The 640 x 16 strip at the top of the screen is kept in a DOS memory
// block meanwhile and put back, so the local screen is as before. The program's exit code is
// not looked at: DOS function 4Dh gives it afterwards.
void RunProgram(vpc::Screen& screen, std::span<const char> commandTail, std::span<const char> programName,
                uint16_t mode, uint8_t& status);

// Interrupt 21h with all eight registers from the variables and back into them (the carry flag
// is not returned).
void DosCall(vpc::Machine& m, uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx, uint16_t& di, uint16_t& si,
             uint16_t& ds, uint16_t& es);

}  // namespace mv
