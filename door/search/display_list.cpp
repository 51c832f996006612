/*
 * Stores the path and size of each listed result under its number on the page, so that a number
 * alone leads back to the file.
 */
#include "door/search/display_list.h"

#include "door/search/catalog_card.h"

namespace mv {

std::string DisplayLine(Door& door, int32_t n) {
  auto list = door.cards.displayList.List(kDisplayListField);
  return list ? list->Element(n) : std::string();
}

void SetDisplayLine(Door& door, int32_t n, std::string_view text) {
  if (auto list = door.cards.displayList.List(kDisplayListField)) list->SetElement(n, text);
}

// Must run before the master record is cleared or the next card is read.
std::string PathAndSize(Door& door) {
  const CardLayout& card = door.cards.master;
  return door.session.cdDrive + ":" + CardText(card, "directory") + "\\" + CardText(card, "filename") + "  " +
         CardText(card, "size");
}

void ClearPageCards(Door& door) {
  ClearCard(door.cards.displayList);
  ClearCard(door.cards.parser);
}

}  // namespace mv
