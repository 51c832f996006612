#pragma once
// The index engine: a card file opened together with the index files its definition names; cards
// added with their keys, found by a key, stepped through in key order, changed and deleted with
// every index kept right. Cards travel through the card file store; index files through DOS.
//
// Every operation reports a status byte: the engine's own values below, or a status of the card
// file store passed on unchanged. Texts the engine fills hold at most 80 characters.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cards/card_store.h"
#include "index/index_set.h"

namespace mv {

enum class IndexStatus : uint8_t {
  kDone = 1,
  kKeyNotFound = 2,        // lookup
  kIndexEmpty = 4,         // move
  kNoDefinition = 6,       // open: no usable definition file, 50 sets open, or no memory
  kMoveKeyNotFound = 8,    // move (lookup mode)
  kDuplicate = 9,          // add, change: the message names the unique key
  kIndexFileFailed = 10,   // an index file cannot be opened, created, written or is damaged; a
                           // card without a key's field; the message names the key or field
  kNoNodeField = 11,       // add: the card lacks a key's "_IDX" field; the message names it
};

// Where a move ended.
enum class PositionStatus : uint8_t { kFirst = 1, kMoved = 2, kLast = 3 };

enum MoveFlag : uint16_t {
  kMoveFirstKey = 0x0001,       // use the definition's first key, whatever the name
  kMoveReadCard = 0x0002,       // read the card of the entry reached
  kMoveSkipDuplicates = 0x0004, // step over equal chains
};
enum IndexMoveMode : uint16_t { kIndexNext = 1, kIndexPrevious = 2, kIndexFirst = 3, kIndexLast = 4 };
constexpr uint16_t kIndexMoveModeMask = 0x000F;  // any other low nibble: look the key text up

constexpr size_t kMaxIndexSets = 50;

// A node's fields as the inspection call gives them.
struct NodePointers {
  uint32_t up = 0, left = 0, right = 0, next = 0;
  uint32_t leftHeight = 0, rightHeight = 0, equalCount = 0;
  CardStamp stamp;
  std::string key;
};

class IndexEngine {
 public:
  explicit IndexEngine(CardStore& store) : store_(store) {}
  IndexEngine(const IndexEngine&) = delete;
  IndexEngine& operator=(const IndexEngine&) = delete;

  void OPEN_INDEXED_CARDFILE(uint16_t mode, CardFile& file, std::string_view cardName, std::string_view indexName,
                             CardLayout& layout, IndexStatus& status);
  void RMS_CLOSE_CARDFILE(CardFile& file, IndexStatus& status);
  void RMS_ADD_ITEM(CardFile& file, IndexStatus& status, std::string& message);
  void RMS_LOOKUP_INDEX(uint16_t flags, CardFile& file, std::string_view keyName, std::string_view keyValue,
                        IndexStatus& status);
  void RMS_MOVE_IN_INDEXED_CARDFILE(uint16_t mode, uint16_t flags, CardFile& file, std::string_view keyName,
                                    IndexStatus& result, PositionStatus& position, std::string& keyText);
  void RMS_CHANGE_CARD(CardFile& file, IndexStatus& status, std::string& message);
  void RMS_DELETE_INDEX(CardFile& file, IndexStatus& status, std::string& message);
  // In the selected index file: the current entry's next equal becomes current. All 0 when there
  // is none (or no file is selected).
  void RMS_GET_NEXT_EQUAL(uint32_t& node, CardStamp& stamp, uint32_t& equalCount);
  // The node at `node` in the open index file with DOS handle `handle`, which becomes its current
  // entry. Everything 0 (and nothing changes) when there is no such file or no such node.
  void RMS_GET_POINTERS(uint16_t handle, uint32_t node, NodePointers& out);

  // A fast build: adds are committed only by the close, which commits every index file, instead
  // of each add committing its own; the index files' changes stay in memory until then. A program
  // that stops before the close leaves index files that disagree with the card file; the catalog
  // is then built anew. Set before the open.
  void SetCommitAtClose(bool on) { commitAtClose_ = on; }

  // The most memory each index file opened from now on keeps its nodes in (IndexFile), on
  // average: a set's files share what their number times this allows.
  void SetIndexCacheBytes(size_t bytes) { indexCacheBytes_ = bytes; }

  // The program's name, as another program that would change a catalog this one has open for
  // changes is told it.
  void SetProgramName(std::string_view name) { programName_ = name; }
  // What the last open found wrong that its status cannot say, in one line (another program has
  // the catalog for changes; a damaged commit log beside it, which a reader opens past); empty
  // when nothing.
  const std::string& OpenProblem() const { return openProblem_; }

  // The set a card file was opened with, for inspection; null when it has none.
  const IndexSet* SetOf(const CardFile& file) const;
  size_t OpenSets() const;

 private:
  IndexSet* Find(const CardFile& file);
  IndexKey& SelectKey(IndexSet& set, uint16_t flags, std::string_view keyName);
  void Release(IndexSet* set);
  // Opening, step by step.
  IndexStatus ReadDefinition(std::string_view definitionName, IndexSet& set);
  // `remakeEmpty`: the card file holds no cards, so an index file that is missing or empty is
  // made anew instead of failing the open.
  IndexStatus OpenIndexFiles(IndexSet& set, std::string_view stem, bool create, bool replace, bool remakeEmpty);
  // Before a change: the lock for changes held, a log left by a stopped program applied, and the
  // set's own log started when there is none yet. False when the change must not go on.
  bool EnsureLog(IndexSet& set, CardFile& file);
  // An add's commit: through the set's log, or syncing `handles` side by side.
  uint16_t Commit(IndexSet& set, const std::vector<uint16_t>& handles);
  // Moves the card file to the node's card (and reads it); the node becomes current.
  IndexStatus Reach(IndexSet& set, IndexKey& key, uint32_t node, bool read, std::string& keyText);
  // The node the card's "_IDX" field of `key` names, checked to stand for the card.
  IndexStatus CardNode(IndexSet& set, IndexKey& key, const CardStamp& stamp, IndexNode& node, std::string& message);
  // Change and delete: the card file's set and the current card's stamp, once the store would take
  // the rewrite; null (with `status` saying why) otherwise.
  IndexSet* ChangeTarget(CardFile& file, CardStamp& stamp, IndexStatus& status);

  CardStore& store_;
  std::array<std::unique_ptr<IndexSet>, kMaxIndexSets> sets_;
  IndexSet* selectedSet_ = nullptr;
  size_t selectedKey_ = 0;
  bool commitAtClose_ = false;
  size_t indexCacheBytes_ = IndexFile::kDefaultCacheBytes;
  std::string programName_;
  std::string openProblem_;
};

}  // namespace mv
