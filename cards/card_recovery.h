#pragma once
// Recovering a card file that a program left open when it stopped: the card file's header
// already counts every card added, but the current index area is only in the work file beside it.
// Recovery finds that work file, checks that it fits the header (its size is the header's index
// area, its end and final slots are in place, and every entry names a record inside the file),
// writes it at the header's index offset and deletes it. A program stopped while it was opening
// the file leaves a work file with only the start of the card file's own index area: the card
// file is whole as it is.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cards/dos_io.h"

namespace mv {

enum class RecoveryStatus : uint8_t {
  kRecovered = 1,     // the work file's index area is in the card file now; the work file is gone
  kAlreadyWhole = 2,  // the card file already holds that index area (or the work file only its
                      // start); the work file was left alone
  kNoWorkFile = 3,    // no work file beside the card file (or not the one named)
  kNoFit = 4,         // work files there, but none fits the header
  kSeveral = 5,       // more than one fits: the operator names one
  kNotCardFile = 6,   // the card file cannot be opened or its header is not a card file's
  kWriteFailed = 7,   // writing the index area failed; the work file was kept
  kNoMemory = 8,
};

struct RecoveryResult {
  RecoveryStatus status = RecoveryStatus::kNoWorkFile;
  std::string workFile;                 // the one used (kRecovered, kAlreadyWhole)
  std::vector<std::string> candidates;  // work files looked at (their DOS paths)
  std::vector<std::string> fitting;     // those that fit (kSeveral)
  uint32_t cards = 0;
  // The work file held one entry more than the header counts (a stop in the middle of an add):
  // that card is not in the recovered file.
  bool cardInFlightLeftOut = false;
  // kAlreadyWhole: the work file holds only the start of the card file's own index area (a stop
  // while a program was opening the file).
  bool workFileCutShort = false;
};

// `cardFile` is a DOS path. `workFile` (a name in the card file's directory, or a path) names
// the work file to use; empty looks for every "~LW~" file beside the card file.
RecoveryResult RecoverCardFile(DosIo& dos, std::string_view cardFile, std::string_view workFile = {});

// One line for the operator.
std::string DescribeRecovery(const RecoveryResult& result, std::string_view cardFile);

}  // namespace mv
