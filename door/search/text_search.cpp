#include <array>
#include <string>

#include "door/file_problems.h"
#include "door/search/catalog_card.h"
#include "door/search/display_list.h"
#include "door/search/listing_steps.h"
#include "door/search/result_line.h"
#include "door/search/search_panel.h"
#include "door/search/searches.h"
#include "door/session_loop.h"
#include "door/status_panel.h"
#include "line/text/find_text.h"
#include "line/text/split_words.h"

namespace mv {

namespace {

constexpr int kSearchWords = 3;

// The caller's words: the first three of the search text (empty where it has fewer).
struct SearchWords {
  std::array<std::array<char, kTextChars + 1>, kSearchWords> word{};
};

SearchWords splitSearchText(Door& door) {
  SearchWords words;
  auto parsed = door.cards.parser.List(kParsedListField);
  if (!parsed) return words;
  SplitWords(std::span<const char>(door.session.input.c_str(), door.session.input.size() + 1), *parsed);
  for (int n = 0; n < kSearchWords; ++n) {
    std::string w = parsed->Element(n + 1);
    std::copy(w.begin(), w.begin() + std::min(w.size(), size_t(kTextChars)), words.word[n].begin());
  }
  return words;
}

// The three words, each measured once for the whole pass.
struct WordFinders {
  explicit WordFinders(const SearchWords& words)
      : finder{TextFinder(words.word[0], kFindIgnoreCase), TextFinder(words.word[1], kFindIgnoreCase),
               TextFinder(words.word[2], kFindIgnoreCase)} {}
  std::array<TextFinder, kSearchWords> finder;
};

// Each word somewhere in the description, letter case ignored. An empty word is found in every
// description that is not empty.
bool matches(std::span<const char> description, const WordFinders& words) {
  for (const TextFinder& w : words.finder) {
    FindStatus status = FindStatus::kNotFound;
    uint16_t position = 0;
    w.Find(description, 1, status, position);
    if (status != FindStatus::kFound) return false;
  }
  return true;
}

}  // namespace

void TextSearch(Door& door) {
  DoorSession& s = door.session;
  s.lineCounter = 1;
  SetState(s, kStateStart);
  s.keyText.clear();

  door.SendCharacter(kFormFeed, kShortDrain);
  door.Send("Enter text to search for. (up to 3 words. xxx yyy zzz)", '\r', kLongDrain);
  door.SendLineEnd();
  LineInput(door);
  const SearchWords words = splitSearchText(door);
  const WordFinders finders(words);

  CardFile catalog;
  CardLayout& card = door.cards.master;
  OpenStatus opened = door.store.OpenCardFile(catalog, kCatalogFile, card, kOpenExisting);
  ClearLocationArea(door);
  if (opened != OpenStatus::kDone) {
    // Nothing to read: the listing is over at once, and the page prompt follows as usual.
    ShowOpenStatus(door, uint8_t(opened), false);
    if (NoteCatalogUnopened(s, kCatalogFile, uint8_t(opened), false)) ShowOperatorNotes(door);
    SetState(s, kStateListingDone);
  }
  const FieldDescriptor* description = card.FindField("text", FieldType::kText);

  // Every card, the first one included: the first card is current right after the open.
  bool first = true;
  while (s.state < kListingRunsBelow) {
    ProgressIndicator(door);
    ShowLocation(door, kLocationTextSearch);
    KeyPoll(door);
    if (!first) door.store.MoveToCard(catalog, kMoveNext);
    first = false;
    if (door.store.ReadCard(catalog) != CardStatus::kDone) {
      SetState(s, kStateListingDone);
      continue;
    }
    if (matches(CardField(card, description), finders)) {
      door.RestartInactivity();
      ShowSendStatus(door, SendResultLine(door));
      door.SendLineEnd();
      ++s.lineCounter;
      if (s.pacingMillis > 0) door.Wait(uint32_t(s.pacingMillis));
    }
    if (s.lineCounter >= kPageFull) PagePrompt(door);
    if (s.keyCode == kKeyEscape) SetState(s, kStateListingDone);
    StatusCheck(door);
  }
  door.store.CloseCardFile(catalog);

  if (s.keyCode != kKeyEscape) PagePrompt(door);
  ShowMenuAgain(door);
}

}  // namespace mv
