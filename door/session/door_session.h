#pragma once
// The door's own values for one run: line settings derived from the drop file, the configuration,
// today's date, the caller's time and daily limits, the session state shared by every loop, the
// mark list counters and the totals of this run.
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

// The session state. Each loop runs while the state is below its own threshold, so one higher
// value ends the inner loops first and then the outer ones; kLeave is final.
enum SessionState : int16_t {
  kStateStart = 0,         // a line input, page prompt, search or download begins
  kStateEnter = 4,         // Enter ended a line input
  kStatePageDone = 6,      // continue or abort at a page prompt
  kStateEscape = 7,        // ESC in a line input
  kStateListingDone = 8,   // a search listing finished, or a download attempt ended
  kStateLeave = 10,        // leave the door
};

// What the file name lookup does with the entry it finds.
enum LookupMode : int16_t {
  kLookupDownload = 1,  // prepare the single-file transfer
  kLookupShow = 2,      // show the entry to the caller
};

// A loop runs while the state is below its threshold.
constexpr int16_t kMainMenuRunsBelow = 9;
constexpr int16_t kListingRunsBelow = 7;
constexpr int16_t kPagePromptRunsBelow = 5;
constexpr int16_t kLineInputRunsBelow = 4;

// Clock ticks: five minutes of inactivity, the warning bell below this many ticks left.
constexpr uint32_t kInactivityTicks = 5460;
constexpr int32_t kBellBelowTicks = 5500;
constexpr double kTicksPerSecond = 18.2;

// The countdown timers the door uses.
constexpr uint16_t kTimeLeftTimer = 1;
constexpr uint16_t kInactivityTimer = 2;

// Longest text the kit keeps in a variable; the line input takes one character less.
constexpr size_t kTextChars = 80;
constexpr size_t kInputChars = 79;

struct DoorSession {
  // Line settings.
  int16_t port = 0;       // 1 or 2; 0 when "comm?" names neither (the first port)
  int16_t speedCode = 0;  // 4..10, 0 when "baud rate" matches no row
  int16_t parity = 0;
  int16_t dataBits = 0;
  int16_t stopBits = 0;
  int16_t pacingMillis = 0;   // after each line of a text screen or result list
  int16_t transferRate = 0;   // bytes per second, for every transfer-time estimate
  std::string speedText;

  // Configuration.
  std::string cdDrive;
  std::string doorDirectory;
  std::string today;  // MM/DD/YY

  // Time and daily limits.
  int16_t timeLeft = 0;        // minutes
  int32_t timeLeftTicks = 0;   // refreshed by every status check
  // 32 bits: boards write 32768 for "no limit", which a 16-bit count turns into -32768.
  int32_t maxFilesPerDay = 0;
  int32_t filesToday = 0;
  std::string maxFilesText;    // door.sys lines 46 and 47 as they came
  std::string filesTodayText;

  // The loops.
  int16_t state = kStateStart;
  int16_t keyCode = 0;         // last key taken from the caller
  int16_t localScan = 0;       // last operator key seen by the status check, 0 for none
  uint16_t lastMenuChar = 0;   // the character the main menu read last
  std::string input;           // what the line input read

  // The searches.
  int16_t lineCounter = 1;     // the number the next result line of the page carries, 1..20
  int16_t progressCounter = 0; // 0..50, turns the progress mark; kept for the whole run
  int16_t lookupMode = kLookupDownload;
  std::string keyText;         // the file name the caller typed for a lookup

  // Mark list and totals.
  int16_t nextMarkSlot = 1;    // marked files + 1
  int32_t markedBytes = 0;
  std::string markedCountText;
  int16_t filesThisSession = 0;
  int32_t bytesThisSession = 0;

  // The download attempt.
  std::string protocolLetters;  // "sb", "sx" or "sz"
  int16_t protocolRejected = 0;
  int16_t overLimit = 0;        // a single file refused for the daily limit
  int16_t transferFound = 0;    // the single-file lookup found its file
  std::string transferCommand;  // the protocol driver's command tail
  uint16_t returnCode = 0;      // the driver's, as DOS function 4Dh gives it

  // What the operator's screen should say about the start (a missing file, an odd speed).
  std::vector<std::string> operatorNotes;
};

// Sets the session state; once it is kLeave no assignment lowers it.
inline void SetState(DoorSession& s, int16_t value) {
  if (s.state != kStateLeave) s.state = value;
}

// The port the line operations that take the port as it is (carrier, receive count, flush)
// are given: 0 names the first port there too, as it does for the send and receive calls.
inline uint16_t LinePort(const DoorSession& s) { return s.port < 1 ? 1 : uint16_t(s.port); }

}  // namespace mv
