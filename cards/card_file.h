#pragma once
// One open card file, its cards' stamps and the status numbers of the card operations.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cards/card_file_format.h"
#include "cards/card_layout.h"
#include "cards/dos_io.h"
#include "cards/file_window.h"
#include "cards/stamp_positions.h"

namespace mv {

class CommitLog;

// The identity a card gets when it is added, four 16-bit words:
//   [0]2 from the open file's state: (cards before the addition >> 8) + deleted cards
//   [2]2 high byte: low byte of the card count before the addition; low byte: bit 7 the second
//        is odd, bits 0-6 hundredths
//   [4]2 DOS time (hour << 11 | minute << 5 | second / 2)  [6]2 DOS date ((year-1980) << 9 |
//        month << 5 | day)
// Only compared whole. Order() ranks stamps by when they were made: date, time, hundredths, then
// word 0 and the count byte, which together grow by one with every addition to a file (and by
// 255 with every deletion), so the cards of a file that was only added to at the end stand in
// the order of their stamps.
struct CardStamp {
  static constexpr size_t kSize = 8;
  std::array<uint8_t, kSize> bytes{};

  uint16_t Word(size_t i) const { return GetLe16(bytes, 2 * i); }
  void SetWord(size_t i, uint16_t v) { PutLe16(bytes, 2 * i, v); }
  friend bool operator==(const CardStamp&, const CardStamp&) = default;
  uint64_t Key() const { return GetLe32(bytes, 0) | uint64_t(GetLe32(bytes, 4)) << 32; }
  uint64_t Order() const {
    return uint64_t(Word(3)) << 48 | uint64_t(Word(2)) << 32 | uint64_t(bytes[2]) << 24 | uint64_t(Word(0)) << 8 |
           bytes[3];
  }
};

enum class OpenStatus : uint8_t {
  kDone = 1,
  kNotFound = 2,          // not there, or not openable
  kCreateWriteFailed = 3,
  kNotCardFile = 4,       // or the work file cannot be set up
  kLayoutMismatch = 5,
  kNoMemory = 6,
  kPasswordRefused = 7,   // or the prompt was cancelled
  kCannotCreate = 8,      // or it exists and mode 4 was asked
  kNoWorkFile = 9,        // the header names a work file that does not exist
  kOtherFailure = 10,
};

enum class CloseStatus : uint8_t {
  kDone = 1,
  kNoMemory = 3,
  kNotOpen = 4,
  kWriteFailed = 6,
};

// Add, read, rewrite, delete and stamp.
enum class CardStatus : uint8_t {
  kDone = 1,
  kWriteFailed = 2,   // disk full
  kNoMemory = 3,
  kNoCurrentCard = 4, // after the last card, or the card's record is not in the file
  kNotOpen = 5,
  kAccessTooLow = 6,
};

enum CardOpenMode : uint16_t {
  kOpenOrCreate = 0,   // and 1, and any value without a meaning of its own
  kOpenExisting = 2,
  kCreateReplacing = 3,
  kCreateNew = 4,
  kOpenStoredLayout = 5,
};

enum MoveMode : uint16_t {
  kMoveNext = 1,
  kMovePrevious = 2,
  kMoveFirst = 3,
  kMoveAfterLast = 4,
  kMoveToNumber = 5,
  kMoveToStamp = 6,  // and any value above 5
};

// Access levels a password grants; without a password a file grants kFullAccess.
constexpr uint8_t kLevelToAdd = 1;
constexpr uint8_t kLevelToChange = 2;

// Owned by the caller, filled by the store. Closed: handle kDosClosedHandle. An open one holds
// DOS memory of the store that opened it, so it is closed (or dropped) before that store goes.
struct CardFile {
  uint16_t handle = kDosClosedHandle;
  uint16_t workHandle = kDosClosedHandle;
  uint32_t recordOffset = 0;  // of the current card; the index offset after the last card
  uint32_t current = 0;       // 0-based; == cards after the last card
  CardFileCounters counters;
  uint16_t flags = 0;
  CardLayout* layout = nullptr;         // in use: the program's, or the one the file holds
  CardLayout* programLayout = nullptr;
  std::string workPath;                 // at most 69 characters

  // The store's own state.
  uint8_t accessLevel = 0;
  uint32_t dataStart = 0;                     // 26 + the stored layout's record offset
  std::unique_ptr<CardLayout> storedLayout;   // mode 5
  DosBlock storedLayoutBlock;                 // its memory, held while it is in use
  FileWindow records;                         // read-ahead over the card file
  FileWindow entries;                         // read-ahead over the work file
  // Which entry the record offset was last read from, and the entries window then: while both
  // are the same, reading the card needs no second look at its entry.
  struct OffsetSource {
    bool known = false;
    uint32_t index = 0;
    uint32_t generation = 0;
  } offsetFrom;
  // Where each stamp's first entry stands, for a file whose stamps are out of order: made by the
  // first search by stamp that the search in order could not serve, kept while cards are only
  // added at the end, dropped by anything else that moves entries.
  StampPositions stampPositions;
  bool stampPositionsKnown = false;
  // The stamps the search in order read in its first levels, which are the same entries in every
  // search of a file of as many cards: by place in that search's tree (0 the middle entry, then
  // 2n + 1 to the left of place n, 2n + 2 to the right), each with the entries window's changes
  // and the card count it holds for. Made at the first such search.
  struct ProbedStamp {
    bool known = false;
    uint32_t cards = 0;
    uint64_t changes = 0;
    CardStamp stamp;
  };
  std::vector<ProbedStamp> probedStamps;
  // The card this store added last, while its entry stays where the add put it: its record
  // offset and stamp are known without reading the work file back.
  struct AddedCard {
    bool known = false;
    uint32_t index = 0;
    uint32_t recordOffset = 0;
    CardStamp stamp;
  } added;
  // The work file's bytes after the entries (end slot, tables, final slot, passwords), once read.
  // Nothing changes them while the file is open, so an add at the end moves them without reading
  // them again.
  std::vector<uint8_t> indexTail;
  // Held adds (CardStore::HoldAdds): the records and entries of the cards added at the end since
  // they last went out, the counters counting them already.
  bool holdAdds = false;
  std::vector<uint8_t> heldRecords;
  std::vector<uint8_t> heldEntries;
  // A card added, rewritten or deleted since the open. A close writes the index area and the
  // header back only then: a file only read is left as it is, so that a reader cannot put back its
  // stale copy over cards another program added meanwhile.
  bool changed = false;
  // Sharing the file with other programs (card_sharing.cpp): the lock held for this program's
  // changes and since when (hundredths of a second of the day), and how deep the reads that
  // hold the shared lock are nested.
  bool changeLocked = false;
  uint32_t changeLockedSince = 0;
  uint8_t sharedDepth = 0;
  // The work file's copy is on disk (committed before the first change; a file only read never
  // needs it there).
  bool workCommitted = false;
  // The log this program's changes commit through, when they do (not owned).
  CommitLog* log = nullptr;

  bool IsOpen() const { return handle != kDosClosedHandle; }
  uint16_t RecordSize() const { return layout ? layout->RecordSize() : 0; }
  bool AfterLast() const { return current >= counters.cards; }
};

}  // namespace mv
