#include <string>

#include "door/file_problems.h"
#include "door/search/catalog_card.h"
#include "door/search/download_steps.h"
#include "door/search/listing_steps.h"
#include "door/search/search_panel.h"
#include "door/search/searches.h"
#include "door/session_loop.h"
#include "door/status_panel.h"
#include "line/terminal/terminal.h"
#include "line/text/text_numbers.h"
#include "platform/runtime/values.h"

namespace mv {

namespace {

constexpr uint32_t kAfterNotFoundMillis = 3000;

// Lookup results that end the lookup without an entry; any other status is tried again.
constexpr uint8_t kEndsLookup[] = {3, 4, 10};

// One line of the entry: the text, then LF and CR, each followed by a NUL.
void sendEntryLine(Door& door, const std::string& text) {
  door.Send(text, kNoEndCharacter, kLongDrain);
  SerialStatus status = kSerialDone;
  SendTwoBytes(door.machine, LinePort(door.session), '\n', kShortDrain, status);
  SendTwoBytes(door.machine, LinePort(door.session), '\r', kShortDrain, status);
}

void showEntry(Door& door) {
  const CardLayout& card = door.cards.master;
  std::string size = CardText(card, "size");
  int32_t bytes = 0;
  TextToLong(std::span<const char>(size.c_str(), size.size() + 1), 1, bytes);
  double minutes = double(bytes) / double(door.session.transferRate) / 60;
  char estimate[kTextChars + 1] = {};
  DoubleToText(minutes, estimate, 1, 1, 1);

  sendEntryLine(door, "Found " + CardText(card, "filename"));
  sendEntryLine(door, "Size = " + size);
  sendEntryLine(door, "Est. Transmit time=" + std::string(vpc::textView(estimate)) + "mins.");
  sendEntryLine(door, "Remarks: " + CardText(card, "text"));
}

void notFound(Door& door) {
  SetState(door.session, kStateListingDone);
  door.SendLineEnd();
  door.Send("File, " + door.session.keyText + " not found, please check spelling", '\r', kLongDrain);
  door.Wait(kAfterNotFoundMillis);
}

}  // namespace

void FileNameLookup(Door& door) {
  DoorSession& s = door.session;
  CardFile catalog;
  CardLayout& card = door.cards.master;
  ClearLookupArea(door);
  IndexStatus opened = IndexStatus::kDone;
  door.engine.OPEN_INDEXED_CARDFILE(kOpenExisting, catalog, kCatalogFile, kCatalogDefinition, card, opened);
  NoteCatalogProblem(door.session, door.engine.OpenProblem());
  ShowOpenStatus(door, uint8_t(opened), true);
  if (opened != IndexStatus::kDone && NoteCatalogUnopened(s, kCatalogFile, uint8_t(opened), true))
    ShowOperatorNotes(door);

  while (s.state < kListingRunsBelow) {
    KeyPoll(door);
    // A catalog that did not open has no entry to find.
    IndexStatus found = IndexStatus::kMoveKeyNotFound;
    if (opened == IndexStatus::kDone) {
      // The engine writes the key it reached into its key text: the typed name stays as typed.
      std::string key = s.keyText;
      PositionStatus position = PositionStatus::kMoved;
      door.engine.RMS_MOVE_IN_INDEXED_CARDFILE(kIndexLookup, kMoveFirstKey | kMoveReadCard, catalog,
                                               CardText(card, "filename"), found, position, key);
    }
    uint8_t status = uint8_t(found);
    if (found == IndexStatus::kDone) {
      if (s.lookupMode == kLookupShow)
        showEntry(door);
      else
        PrepareSingleTransfer(door);
      SetState(s, kStateListingDone);
    } else if (found == IndexStatus::kMoveKeyNotFound) {
      ShowLookupStatus(door, status);
      notFound(door);
    } else {
      ShowLookupStatus(door, status);
      for (uint8_t ends : kEndsLookup)
        if (status == ends) SetState(s, kStateListingDone);
    }
    if (s.keyCode == kKeyEscape) SetState(s, kStateListingDone);
    // Carrier loss, time used up and the operator's key end a lookup that keeps being retried.
    StatusCheck(door);
  }
  IndexStatus closed = IndexStatus::kDone;
  door.engine.RMS_CLOSE_CARDFILE(catalog, closed);
}

void FileNameSearch(Door& door) {
  DoorSession& s = door.session;
  door.SendCharacter(kFormFeed, kShortDrain);
  door.SendLineEnd();
  door.Send("Enter File Name:", '\r', kLongDrain);
  door.SendLineEnd();
  s.lookupMode = kLookupShow;
  LineInput(door);
  s.keyText = s.input;
  door.SendLineEnd();
  door.SendLineEnd();
  FileNameLookup(door);
  s.lookupMode = kLookupDownload;
  KeyWait(door);
  ShowMenuAgain(door);
}

}  // namespace mv
