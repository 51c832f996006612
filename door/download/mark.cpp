// "m" at the page prompt, and the file the single-file lookup found: the two ways a file becomes
// ready for the download.
#include <string>

#include "door/download/download.h"
#include "door/download/mark_list.h"
#include "door/download/transfer.h"
#include "door/search/catalog_card.h"
#include "door/search/display_list.h"
#include "door/search/download_steps.h"
#include "door/search/searches.h"
#include "door/session_log.h"
#include "door/session_loop.h"
#include "line/terminal/terminal.h"
#include "platform/runtime/values.h"
#include "line/text/text_numbers.h"
#include "platform/runtime/values.h"

namespace mv {

namespace {

constexpr size_t kBlankLineChars = 49;
constexpr uint32_t kAfterNoTimeMillis = 3000;

inline constexpr std::string_view kIndexPrompt = "Enter Index number >";
inline constexpr std::string_view kNotEnoughTime = "Not Enough Time Left";
inline constexpr std::string_view kOverDailyLimit = "This file will exceed your daily limit!";
inline constexpr std::string_view kNotOnPage = "There is no file with that number on this page.";
inline constexpr std::string_view kMarkListFull = "Ten files are marked already: download them first.";

int32_t number(const std::string& text, bool whole) {
  int32_t n = 0;
  if (whole) {
    TextToLong(std::span<const char>(text.c_str(), text.size() + 1), 1, n);
  } else {
    int16_t i = 0;
    TextToInt(std::span<const char>(text.c_str(), text.size() + 1), 1, i);
    n = i;
  }
  return n;
}

// The caller's current line cleared: CR, 49 blanks, CR.
void blankLine(Door& door) {
  door.Send("\r", kNoEndCharacter, kShortDrain);
  door.Send(std::string(kBlankLineChars, ' '), kNoEndCharacter, kShortDrain);
  door.Send("\r", kNoEndCharacter, kShortDrain);
}

void promptAgain(Door& door) {
  blankLine(door);
  door.Send(kPagePrompt, kNoEndCharacter, kShortDrain);
}

void refuse(Door& door, std::string_view why) {
  blankLine(door);
  door.Send(why, kNoEndCharacter, kShortDrain);
  promptAgain(door);
}

// A display list line, "D:\dir\name  size": the path ends at the two blanks before the size
// (a hyphen is part of a DOS name).
bool splitDisplayLine(const std::string& line, std::string& path, int32_t& size) {
  size_t gap = line.find("  ");
  if (gap == std::string::npos || gap == 0) return false;
  path = line.substr(0, gap);
  size = number(line.substr(gap), true);
  return true;
}

// Whether `bytes` at the caller's transfer rate fit into the time left.
bool timeLeftFor(const DoorSession& s, double bytes) {
  return bytes / double(s.transferRate) * kTicksPerSecond <= double(s.timeLeftTicks);
}

}  // namespace

void MarkListedFile(Door& door) {
  DoorSession& s = door.session;
  blankLine(door);
  door.Send(kIndexPrompt, kNoEndCharacter, kShortDrain);
  LineInput(door);
  if (s.state == kStateLeave) return;
  if (s.state == kStateEscape) {
    // ESC cancels the mark; the page prompt stays.
    SetState(s, kStateStart);
    promptAgain(door);
    return;
  }

  // Only a result shown on the current page can be marked.
  int32_t index = number(s.input, false);
  std::string path;
  int32_t size = 0;
  if (index < 1 || index >= s.lineCounter || !splitDisplayLine(DisplayLine(door, index), path, size)) {
    refuse(door, kNotOnPage);
    return;
  }
  if (s.nextMarkSlot > kMaxMarks) {
    refuse(door, kMarkListFull);
    return;
  }

  if (!timeLeftFor(s, double(size) + double(s.markedBytes))) {
    blankLine(door);
    door.Send(kNotEnoughTime, '\r', kShortDrain);
    door.Wait(kAfterNoTimeMillis);
    promptAgain(door);
  } else if (WithinDailyLimit(s)) {
    AddMark(door, path, size);
    promptAgain(door);
  } else {
    blankLine(door);
    door.Send(kOverDailyLimit, kNoEndCharacter, kShortDrain);
  }
  ShowMarkList(door);
}

void PrepareSingleTransfer(Door& door) {
  DoorSession& s = door.session;
  const CardLayout& card = door.cards.master;
  s.markedBytes = number(CardText(card, "size"), true);
  const std::string path = s.cdDrive + ":" + CardText(card, "directory") + "\\" + CardText(card, "filename");
  SetState(s, kStateListingDone);
  // The driver would take such a path for several files, and send whatever they name.
  if (!DriverTakesPath(path)) return;
  // The same time check as a mark: a file that cannot arrive in the caller's time is not sent.
  if (!timeLeftFor(s, double(s.markedBytes))) {
    door.SendLineEnd();
    door.Send(kNotEnoughTime, '\r', kShortDrain);
    door.Wait(kAfterNoTimeMillis);
    return;
  }
  s.transferCommand = TransferCommand(door, s.protocolLetters, path);
  s.transferFound = 1;
  AppendLogLine(door, door.caller.Get("name") + " Downloaded " + s.keyText);
}

}  // namespace mv
