/*
 * Asks for a category, finds its first card through the category index and then walks the catalog
 * card by card, sending a line for each until the category changes. The session state drives the
 * loop: a failed lookup, ESC, a failed read or another category sets it to listing done. The
 * master card is the shared buffer that the lookup and reads fill and the result line is built
 * from. The catalog is closed before the last page prompt and the menu.
 */
#include <string>

#include "door/file_problems.h"
#include "door/search/catalog_card.h"
#include "door/search/listing_steps.h"
#include "door/search/result_line.h"
#include "door/search/search_panel.h"
#include "door/search/searches.h"
#include "door/session_loop.h"
#include "door/status_panel.h"
#include "line/terminal/terminal.h"
#include "platform/runtime/values.h"

namespace mv {

void CategorySearch(Door& door) {
  DoorSession& s = door.session;
  s.lineCounter = 1;
  SetState(s, kStateStart);

  ShowTextScreen(door, "category.txt");
  door.Send("Enter Catagory Number.>_", kNoEndCharacter, kShortDrain);
  LineInput(door);

  CardFile catalog;
  CardLayout& card = door.cards.master;
  IndexStatus opened = IndexStatus::kDone;
  door.engine.OPEN_INDEXED_CARDFILE(kOpenExisting, catalog, kCatalogFile, kCategoryIndex, card, opened);
  NoteCatalogProblem(door.session, door.engine.OpenProblem());
  if (opened != IndexStatus::kDone) {
    ShowOpenStatus(door, uint8_t(opened), true);
    if (NoteCatalogUnopened(s, kCatalogFile, uint8_t(opened), true)) ShowOperatorNotes(door);
  }
  ShowFreeMemory(door);

  // The key name is whatever the record's category holds: no key has such a name, so the lookup
  // takes the definition's last key, the category.
  IndexStatus found = IndexStatus::kDone;
  PositionStatus position = PositionStatus::kMoved;
  // A copy, because the engine writes the key it reached into this text and the caller's input
  // should stay as typed.
  std::string keyText = s.input;
  door.engine.RMS_MOVE_IN_INDEXED_CARDFILE(kIndexLookup, kMoveReadCard, catalog, CardText(card, "catagory"), found,
                                           position, keyText);
  // Kept apart from the card, which is cleared and overwritten on every pass, so that later cards
  // are compared with the first one found.
  std::string category;
  if (found != IndexStatus::kDone)
    SetState(s, kStateListingDone);
  else
    category = CardText(card, "catagory");

  ClearLocationArea(door);
  // The found card, then the cards after it in the catalog while their category is the same.
  while (s.state < kListingRunsBelow) {
    ShowLocation(door, kLocationCatSearch);
    KeyPoll(door);
    SendResultLine(door);
    if (s.pacingMillis > 0) door.Wait(uint32_t(s.pacingMillis));
    door.RestartInactivity();
    door.SendLineEnd();
    ++s.lineCounter;
    if (s.lineCounter >= kPageFull) PagePrompt(door);
    // Must follow SendResultLine, which needs the card, and precede the read, so no field of the
    // previous card lingers.
    ClearCard(card);
    if (s.keyCode == kKeyEscape) SetState(s, kStateListingDone);
    door.store.MoveToCard(catalog, kMoveNext);
    // The category is compared only after a successful read. With cards 3, 3, 5, 3 and a lookup
    // that lands on the first, two lines are sent and the 5 ends the listing; the last 3 is not
    // reached, so a category's cards need to lie together.
    if (door.store.ReadCard(catalog) != CardStatus::kDone || !vpc::textEquals(CardText(card, "catagory"), category))
      SetState(s, kStateListingDone);
    StatusCheck(door);
  }
  IndexStatus closed = IndexStatus::kDone;
  door.engine.RMS_CLOSE_CARDFILE(catalog, closed);

  // A caller who left with ESC goes straight to the menu; otherwise the prompt holds the last,
  // perhaps partly filled, page.
  if (s.keyCode != kKeyEscape) PagePrompt(door);
  ShowMenuAgain(door);
}

}  // namespace mv
