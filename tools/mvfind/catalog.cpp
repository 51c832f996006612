/*
 * Opens vol-idx.crd either through the index engine, for key look-ups, or through the card store
 * alone, for a front-to-back scan. Both ways share one file handle and one record buffer, so a
 * card read replaces the one before it and callers must use it first. Each open is paired with its
 * own close, and the destructor covers one left open. A category listing has to follow directly on
 * a successful category look-up, because it starts from the card and position that look-up left.
 */
#include "tools/mvfind/catalog.h"

#include "cards/layouts.h"
#include "line/text/find_text.h"

namespace mv {

namespace {

std::string Field(const CardLayout& card, std::string_view name) {
  std::string value;
  card.GetText(name, value);
  return value;
}

// Folds only the letters a to z; any other byte must match exactly. "Games" equals "GAMES", but
// not "GAMES " with a trailing blank, as the lengths differ.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// engine_ is built on store_, so store_ must stay declared before it in the class.
Catalog::Catalog(vpc::Machine& machine, PasswordPrompt* prompt)
    : store_(machine, CardStoreSettings{kDefaultScrambleKey, prompt}),
      engine_(store_),
      master_(CardLayout::Build(kMasterCardMvfind)) {}

Catalog::~Catalog() {
  // A program end closes what is still open, so the work file goes and the file stays whole.
  if (engine_.SetOf(file_)) CloseIndexed();
  else if (file_.IsOpen()) CloseCards();
}

IndexStatus Catalog::OpenIndexed(std::string_view indexName) {
  IndexStatus status = IndexStatus::kDone;
  engine_.OPEN_INDEXED_CARDFILE(kOpenExisting, file_, kCatalogCardFile, indexName, master_, status);
  return status;
}

void Catalog::CloseIndexed() {
  IndexStatus status = IndexStatus::kDone;
  engine_.RMS_CLOSE_CARDFILE(file_, status);
}

OpenStatus Catalog::OpenCards() { return store_.OpenCardFile(file_, kCatalogCardFile, master_, kOpenExisting); }

void Catalog::CloseCards() { store_.CloseCardFile(file_); }

bool Catalog::LookUpFileName(std::string_view name) {
  IndexStatus result = IndexStatus::kDone;
  PositionStatus position = PositionStatus::kMoved;
  std::string key(name);
  engine_.RMS_MOVE_IN_INDEXED_CARDFILE(kLookUpMode, kMoveFirstKey | kMoveReadCard, file_, "", result, position, key);
  return result == IndexStatus::kDone;
}

bool Catalog::LookUpCategory(std::string_view category) {
  IndexStatus result = IndexStatus::kDone;
  PositionStatus position = PositionStatus::kMoved;
  std::string key(category);
  // The key name is whatever category the buffer holds now, so it is taken before the call that
  // may refill the buffer.
  std::string keyName = Field(master_, "catagory");
  engine_.RMS_MOVE_IN_INDEXED_CARDFILE(kLookUpMode, kMoveReadCard, file_, keyName, result, position, key);
  return result == IndexStatus::kDone;
}

void Catalog::ScanText(std::string_view text, const std::function<bool(bool matched)>& visit) {
  std::string pattern(text);
  // Right after the open the first card is current: it is read before the first move.
  for (bool first = true;; first = false) {
    if (!first) store_.MoveToCard(file_, kMoveNext);
    if (store_.ReadCard(file_) != CardStatus::kDone) return;
    std::string description = Field(master_, "text");
    FindStatus found = FindStatus::kNotFound;
    uint16_t column = 0;
    // Both spans include the closing NUL, so a pattern of 4 characters is passed as 5.
    FindText(std::span<const char>(description.c_str(), description.size() + 1), 1,
             std::span<const char>(pattern.c_str(), pattern.size() + 1), kFindIgnoreCase, found, column);
    if (!visit(found == FindStatus::kFound)) return;
  }
}

// The category is copied before the first visit because each read refills master_. With cards
// GAMES, games and TOOLS, visit gets the first two; TOOLS ends the listing and stays in the
// buffer.
void Catalog::ListCategory(const std::function<bool()>& visit) {
  const std::string category = Field(master_, "catagory");
  for (;;) {
    if (!visit()) return;
    ClearCard(master_);
    store_.MoveToCard(file_, kMoveNext);
    // The end of the card file stops the listing too: the cleared buffer would otherwise pass
    // for a card of an empty category.
    if (store_.ReadCard(file_) != CardStatus::kDone) return;
    if (!SameText(Field(master_, "catagory"), category)) return;
  }
}

std::string OpenStatusText(uint8_t status) {
  switch (status) {
    case 1: return "Index file open";
    case 2: return "vol-idx.crd not found";
    case 3: return "not enough mem.";
    case 10: return "Key not found";
    case 11: return "missing key ID feild";
    default: return "vol-idx.crd not opened, status " + std::to_string(status);
  }
}

}  // namespace mv
