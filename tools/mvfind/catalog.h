#pragma once
// The catalog as mvfind reads it: "vol-idx.crd" with its record buffer (the "master" card in
// mvfind's window), opened through the index engine for the file name and category look-ups or
// through the card file store alone for the scan of the text search. mvfind never changes it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cards/card_store.h"
#include "cards/password_prompt.h"
#include "index/index_engine.h"

namespace vpc {
class Machine;
}

namespace mv {

constexpr const char* kCatalogCardFile = "vol-idx.crd";
constexpr const char* kCatalogDefinition = "vol-idx.xdf";
// The category search names its index by a key's file; only the stem counts.
constexpr const char* kCategoryIndexName = "vol-idx.x01";

// The look-up mode of RMS_MOVE_IN_INDEXED_CARDFILE as the programs pass it.
constexpr uint16_t kLookUpMode = 0x805;

class Catalog {
 public:
  // Without a prompt a password-protected catalog is refused.
  Catalog(vpc::Machine& machine, PasswordPrompt* prompt);
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  ~Catalog();

  // The record buffer of the open catalog.
  CardLayout& card() { return master_; }
  bool IsOpen() const { return file_.IsOpen(); }

  // Mode 2: an existing file only. The status is the engine's (or the store's).
  IndexStatus OpenIndexed(std::string_view indexName);
  void CloseIndexed();
  OpenStatus OpenCards();
  void CloseCards();

  // The first key (the file name), the card read into the record buffer; true when found.
  bool LookUpFileName(std::string_view name);
  // Flags 2 with the record buffer's category as the key name, which no key has: the engine then
  // searches the last key, the category. The card found is the first one added with it.
  bool LookUpCategory(std::string_view category);

  // The text search over the open card file, in file order, the first card included: `visit`
  // gets each card read (in the record buffer) and whether its description holds `text`, letters
  // in either case matching; it returns false to stop.
  void ScanText(std::string_view text, const std::function<bool(bool matched)>& visit);
  // The category listing from the card a category look-up found: `visit` gets that card and each
  // card after it while the category stays the same (letter case ignored); false stops it.
  void ListCategory(const std::function<bool()>& visit);

 private:
  CardStore store_;
  IndexEngine engine_;
  CardFile file_;
  CardLayout master_;
};

// What the searches show for a catalog open's status.
std::string OpenStatusText(uint8_t status);

}  // namespace mv
