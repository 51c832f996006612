#pragma once
// The card file store: open or create a card file against a card layout, step through its cards,
// read, add, rewrite and delete them, give a card's stamp, and close. All file, memory and clock
// access goes through DOS (interrupt 21h) of the machine the store runs on.
//
// Data travels through the record buffer of the layout in use (file.layout): a read fills it, an
// add or a rewrite stores it. While a file is open its index area lives in its work file; only
// a completed close makes the card file whole again.
#include <cstdint>
#include <string_view>

#include "cards/card_file.h"
#include "cards/dos_io.h"
#include "cards/password.h"
#include "cards/password_prompt.h"

namespace mv {

struct CardStoreSettings {
  // The same in every program that reads a protected file.
  ScrambleKey scrambleKey = kDefaultScrambleKey;
  // Who asks for the password of a protected file; without one such files are refused (7).
  PasswordPrompt* prompt = nullptr;
};

class CardStore {
 public:
  explicit CardStore(vpc::Machine& machine, CardStoreSettings settings = {})
      : dos_(machine), settings_(settings) {}

  DosIo& dos() { return dos_; }
  const CardStoreSettings& settings() const { return settings_; }

  // `name` is a DOS path, at most 69 characters. Modes: CardOpenMode (0, 1 and others: open or create).
  // An open CardFile is refused (10) rather than opened over.
  // `opened`: the card file, already open for reading and writing under `name` (the handle that
  // holds its writer lock), which the store takes over: it is closed with the file, or by a failed
  // open.
  OpenStatus OpenCardFile(CardFile& file, std::string_view name, CardLayout& layout, uint16_t mode,
                          uint16_t opened = kDosClosedHandle);
  CloseStatus CloseCardFile(CardFile& file);

  // The new current card number (1-based; cards + 1 after the last card); 0 on a closed file.
  // Modes 1-4 ignore the argument; mode 5 takes the card number; any other mode a stamp, which
  // leaves the position alone when no card has it.
  uint32_t MoveToCard(CardFile& file, uint16_t mode, int32_t number = 0);
  uint32_t MoveToCard(CardFile& file, uint16_t mode, const CardStamp& stamp);

  CardStatus ReadCard(CardFile& file);
  // Inserts the record buffer as the current card (appends after the last card); needs level 1.
  CardStatus AddCard(CardFile& file);
  // Rewrites the current card in place (adds after the last card); needs level 2.
  CardStatus WriteCard(CardFile& file);
  // Needs level 2; the next card (or the position after the last) becomes current.
  CardStatus DeleteCard(CardFile& file);
  CardStatus GetCardStamp(CardFile& file, CardStamp& stamp);
  // 0 and 0 on a closed file.
  static void GetCardCount(const CardFile& file, uint32_t& cards, uint32_t& current);

  // Held adds, for a program that builds the file anew and makes it again if it stops (a fast
  // build): cards added at the end gather in memory and go out some at a time, records first,
  // then their entries, then the header, and all before anything else is done with the file and
  // at the close. A program that stops loses the cards held, and may leave records, entries and
  // header that do not agree.
  void HoldAdds(CardFile& file, bool on);

  // Several programs on one card file. A program that changes the file locks it from its first
  // change until the file is whole on disk again: at the close, or here, where the index area
  // and header are written in place and the lock is let go (the work file stays). Programs that
  // open the file, or take in the cards another added, wait for that lock, so they always copy
  // a whole index area. ShareChangesIfDue does it once the lock has been held a while.
  CardStatus ShareChanges(CardFile& file);
  CardStatus ShareChangesIfDue(CardFile& file);
  // The shared lock readers take on the file's counters: it keeps every other program from
  // changing the file (and, as they agree, its index files) until UnlockShared; nested calls
  // nest. False, with nothing held, when another program held the lock for changes longer than
  // DOS waits. A program that holds the lock for its own changes has what this gives already.
  bool LockShared(CardFile& file);
  void UnlockShared(CardFile& file);

  // The shared lock while it lives; held() says whether it could be had.
  class SharedLock {
   public:
    SharedLock(CardStore& store, CardFile& file) : store_(store), file_(file), held_(store.LockShared(file)) {}
    ~SharedLock() {
      if (held_) store_.UnlockShared(file_);
    }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;
    bool held() const { return held_; }

   private:
    CardStore& store_;
    CardFile& file_;
    bool held_;
  };

  // Before every change: the lock for this program's changes (taken at the first change after
  // the open or a share), and the work file's copy on disk. False when either fails.
  bool BeginChange(CardFile& file);

 private:
  bool TakeChangeLock(CardFile& file);
  // The lock (shared: for reading), once the program that waited for it before has had it.
  bool LockInTurn(CardFile& file, bool shared);
  uint32_t Move(CardFile& file, uint16_t mode, const CardStamp& argument);
  bool FindStamp(CardFile& file, const CardStamp& stamp, uint32_t& index);
  bool LookUpStamp(CardFile& file, const CardStamp& stamp, uint32_t& index);
  // The card before or after the current one, when it has the stamp.
  bool NextToCurrent(CardFile& file, const CardStamp& stamp, uint32_t& index);
  // A binary search that takes the entries to stand in the order of their stamps; false when it
  // does not come upon the stamp (not there, or the stamps out of order).
  bool SearchInOrder(CardFile& file, const CardStamp& stamp, uint32_t& index);
  uint16_t ReadStampAt(CardFile& file, uint32_t index, CardStamp& stamp);
  // The stamp at `index`, which the search in order looks at in place `place` of its tree.
  bool ProbeStamp(CardFile& file, uint32_t index, uint32_t place, CardStamp& stamp);
  // A file this program has not changed takes the cards another program added since the open,
  // when that program has closed it; false when there is nothing newer to take.
  bool CatchUp(CardFile& file);
  bool ScanForStamp(CardFile& file, const CardStamp& stamp, uint32_t& index);
  void LearnStampPositions(CardFile& file);
  void ForgetStampPositions(CardFile& file);
  // The current card's record offset from its index entry (the index offset after the last).
  uint16_t LoadRecordOffset(CardFile& file);
  // The record offset names a whole record inside the record area.
  bool RecordInFile(const CardFile& file) const;
  CardStamp MakeStamp(const CardFile& file);
  uint16_t WriteCounters(CardFile& file);
  // Opens room for `entries` in the work file before entry `index` and writes them there.
  uint16_t InsertEntries(CardFile& file, uint32_t index, std::span<const uint8_t> entries, const DosBlock& buffer);
  // The held adds out to the files (records, entries, header); kDosDone when none were held.
  uint16_t WriteHeld(CardFile& file) { return file.heldEntries.empty() ? uint16_t(kDosDone) : WriteHeldAdds(file); }
  uint16_t WriteHeldAdds(CardFile& file);
  // Held adds go out once their records reach this many bytes.
  static constexpr size_t kHeldBytes = 32 * 1024;

  // Open, step by step.
  OpenStatus OpenOrCreate(CardFile& file, std::string_view name, uint16_t mode, bool& created);
  // As OpenOrCreate, on the card file open already.
  OpenStatus TakeOver(CardFile& file, uint16_t opened, uint16_t mode, bool& created);
  OpenStatus WriteNewFile(CardFile& file, std::string_view name);
  OpenStatus CheckExisting(CardFile& file, uint16_t mode);
  OpenStatus CheckWorkNumber(CardFile& file, std::string_view name);
  OpenStatus SetUpWorkFile(CardFile& file, std::string_view name);
  OpenStatus CheckPassword(CardFile& file);
  // A failed open: handles closed, its own work file deleted, the file marked closed.
  void Abandon(CardFile& file);
  static void MarkClosed(CardFile& file);

  DosIo dos_;
  CardStoreSettings settings_;
};

}  // namespace mv
