/*
 * Runs one download from the protocol prompt back to the menu. With files marked it sends the
 * batch, otherwise it asks for one name and looks it up. Both ways leave their outcome in the
 * session, where RunTransfer reads it, so they must come first. An accepted protocol ends with the
 * marks cleared, whether the transfer went well or not.
 */
#include "door/download/download.h"

#include <array>

#include "door/download/mark_list.h"
#include "door/download/transfer.h"
#include "door/search/searches.h"
#include "door/session_log.h"
#include "door/session_loop.h"
#include "line/terminal/terminal.h"
#include "platform/runtime/values.h"
#include "door/status_panel.h"
#include "line/dosfile/dosfile.h"
#include "line/text/text_columns.h"

namespace mv {

namespace {

constexpr uint32_t kAfterRejectMillis = 3000;
constexpr uint32_t kAfterTransferMillis = 5000;

// The whole answer, letter case ignored: "y" YMODEM (sb), "x" XMODEM (sx), "z" ZMODEM (sz). A
// batch takes only the protocols its prompt offers: XMODEM carries one unnamed file.
bool protocolFor(const std::string& answer, bool batch, std::string& letters) {
  std::array<char, kTextChars + 1> lower{};
  LowerCase(std::span<const char>(answer.c_str(), answer.size() + 1), lower);
  std::string_view a(lower.data());
  if (a == "y") letters = "sb";
  else if (a == "z") letters = "sz";
  else if (a == "x" && !batch) letters = "sx";
  else return false;
  return true;
}

void singleFile(Door& door) {
  DoorSession& s = door.session;
  // Checked before the name is asked for; overLimit then keeps RunTransfer from starting the
  // driver.
  if (!WithinDailyLimit(s)) {
    door.Send(kOverDailyLimits, '\r', kLongDrain);
    s.overLimit = 1;
    return;
  }
  door.Send("Enter file name:", '\r', kLongDrain);
  door.SendLineEnd();
  LineInput(door);
  s.keyText = s.input;
  s.lookupMode = kLookupDownload;
  FileNameLookup(door);
}

void batch(Door& door) {
  DoorSession& s = door.session;
  // A list that was not written whole gives 0, and RunTransfer then starts nothing.
  s.transferFound = WriteBatchList(door) ? 1 : 0;
  s.transferCommand = TransferCommand(door, s.protocolLetters, "@" + s.doorDirectory + std::string(kBatchList));
}

}  // namespace

void Download(Door& door) {
  DoorSession& s = door.session;
  const std::string batchList(kBatchList);
  uint8_t deleted = 0;
  // WriteBatchList opens a list that exists before it tries to create one, so an earlier
  // download's list has to go first.
  DeleteFile(door.machine, std::span<const char>(batchList.c_str(), batchList.size() + 1), deleted);
  door.SendLineEnd();
  const bool isBatch = MarkedCount(s) > 0;
  door.Send(isBatch ? kBatchProtocolPrompt : kSingleProtocolPrompt, '\r', kLongDrain);
  door.SendLineEnd();
  LineInput(door);

  s.transferFound = 0;
  if (!protocolFor(s.input, isBatch, s.protocolLetters)) {
    door.SendLineEnd();
    door.Send(kProtocolRejected, '\r', kLongDrain);
    door.Wait(kAfterRejectMillis);
    s.protocolRejected = 1;
  } else {
    SetState(s, kStateStart);
    if (isBatch)
      batch(door);
    else
      singleFile(door);

    // Taken now because ClearMarks below resets the slot that MarkedCount reads.
    const int16_t files = isBatch ? MarkedCount(s) : 1;
    uint8_t ran = RunTransfer(door);
    // When nothing was started, RunTransfer returns before it sets returnCode, which may then
    // still be an earlier run's; the code counts only together with the status.
    const bool good = ran == kRunDone && s.returnCode == 0 && !s.overLimit;
    // Under the "Downloaded" lines of this attempt, how it ended.
    if (isBatch || (s.transferFound && !s.overLimit))
      AppendLogLine(door, TransferLogLine(door, good, ran == kRunDone));
    door.Wait(kAfterTransferMillis);
    if (good) {
      s.filesThisSession = int16_t(s.filesThisSession + files);
      // This has to precede ClearMarks, which empties markedBytes.
      s.bytesThisSession = vpc::storeLong(double(s.bytesThisSession) + double(s.markedBytes));
      door.Send(kTransferGood, '\r', kLongDrain);
    } else {
      door.Send(kTransferFailed, '\r', kLongDrain);
    }
    door.Wait(kAfterTransferMillis);

    DrawStatusPanel(door);
    door.RestartInactivity();
    SetState(s, kStateListingDone);
    ClearMarks(door);
    ShowMenuAgain(door);
  }
  // Left set, overLimit would stop the next download in RunTransfer as well.
  s.overLimit = 0;
  s.protocolRejected = 0;
}

}  // namespace mv
