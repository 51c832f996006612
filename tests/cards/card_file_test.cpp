/*
 * Exercises opening, moving through, changing and closing card files on a DOS drive kept in a host
 * directory, checking both the calls' answers and the bytes left on disk. The layout passed at
 * open doubles as the record buffer: tests fill it before an add or rewrite and look in it after a
 * read. While a file is open its index area lives in a work file beside it; a close after changes
 * puts that area behind the records, and the work file goes. Moves set a current position from 1
 * to one past the last card, and later calls act on it, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include "cards/work_file.h"
#include "card_fixture.h"

namespace mv {
namespace {

// The DOS path is in upper case, while the host directory shows the same file as "vol-idx.crd";
// the tests use whichever form suits the side they look from.
constexpr const char* kCatalog = "C:\\VOL-IDX.CRD";

using CardFileTest = CardFixture;

TEST_F(CardFileTest, NewMasterFileIsByteExactAndItsWorkFileGoesAtClose) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  // Listing() sorts by byte value, so names beginning with a tilde come after the card file.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"vol-idx.crd", "~lw~1"}));
  const std::vector<uint8_t> fixture = ReadFixture("master_new.crd");
  ASSERT_EQ(fixture.size(), 574u);
  // The work file starts as a copy of the index area, which begins at byte 502. With no cards that
  // is 574 - 502 = 72 bytes: an 8-byte end slot and the 64 bytes after it.
  EXPECT_EQ(ReadHostFile(dir / "~lw~1"), std::vector<uint8_t>(fixture.begin() + 502, fixture.end()));
  // Both start at 9, a value the call must not leave behind, so the checks show that it wrote
  // them.
  uint32_t cards = 9, current = 9;
  CardStore::GetCardCount(file, cards, current);
  EXPECT_EQ(cards, 0u);
  // An empty file has its position at cards + 1 = 1, the place after the last card, which is why
  // the read below finds no current card.
  EXPECT_EQ(current, 1u);
  EXPECT_EQ(store->ReadCard(file), CardStatus::kNoCurrentCard);

  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), fixture);
  // The variables still hold 0 and 1 from the earlier call, so a sum of zero shows that a closed
  // file sets them rather than leaving them alone.
  CardStore::GetCardCount(file, cards, current);
  EXPECT_EQ(cards + current, 0u);
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kNotOpen);
  EXPECT_EQ(store->ReadCard(file), CardStatus::kNotOpen);
  EXPECT_EQ(store->MoveToCard(file, kMoveNext), 0u);
}

TEST_F(CardFileTest, AddsReadBackInOrderAndCloseWritesTheIndexAreaBack) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A.ZIP", "B.ZIP", "C.ZIP"});
  EXPECT_EQ(AllNames(file), (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
  // While open, the header counts the cards and the records sit where the index area was.
  auto open = ReadHostFile(dir / "vol-idx.crd");
  // The header keeps the index offset at byte 4 and the card count at byte 8. Three records of 113
  // bytes after byte 502 put the offset at 841, which is also the file's length because the index
  // area is in the work file for now.
  EXPECT_EQ(GetLe32(open, 4), 502u + 3 * 113);
  EXPECT_EQ(GetLe32(open, 8), 3u);
  EXPECT_EQ(open.size(), 502u + 3 * 113);
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);

  auto closed = ReadHostFile(dir / "vol-idx.crd");
  // The closed file is 502 + 339 + 36 + 8 + 64 = 949 bytes: the part before the records, three
  // records, three 12-byte entries, the end slot and the closing 64 bytes.
  ASSERT_EQ(closed.size(), 502u + 3 * 113 + 3 * 12 + 8 + 64);
  // Each entry begins with its record's offset, so the entries at 841, 853 and 865 hold 502, 615
  // and 728.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(GetLe32(closed, 841 + 12 * i), 502 + 113 * i);
  // The end slot follows the last entry at 877, and both of its 4-byte halves, at 877 and 881, are
  // marked empty.
  EXPECT_EQ(GetLe32(closed, 841 + 36), kEmptySlot);
  EXPECT_EQ(GetLe32(closed, 841 + 40), kEmptySlot);
  EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});

  // A file that was only read comes back from its close unchanged.
  StartDos();
  // The path is in lower case here to show that a DOS name finds its file whatever its case.
  ASSERT_EQ(store->OpenCardFile(file, "c:\\vol-idx.crd", master, kOpenExisting), OpenStatus::kDone);
  EXPECT_EQ(AllNames(file), (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), closed);
}

TEST_F(CardFileTest, AReadersCloseKeepsTheCardsAnotherProgramAddedMeanwhile) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A.ZIP", "B.ZIP"});
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);

  // A door lists the catalog while a builder adds to it and closes first.
  CardFile reader, writer;
  // Both files are opened before anything is added, so each gets a work file holding the entries
  // for A and B.
  ASSERT_EQ(store->OpenCardFile(reader, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  ASSERT_EQ(store->OpenCardFile(writer, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  AddMasters(writer, {"C.ZIP"});
  ASSERT_EQ(store->CloseCardFile(writer), CloseStatus::kDone);
  auto written = ReadHostFile(dir / "vol-idx.crd");
  // The reader goes by the entries copied at its own open, so C.ZIP does not appear although the
  // card file already holds it.
  EXPECT_EQ(AllNames(reader), (std::vector<std::string>{"A.ZIP", "B.ZIP"})) << "its own view, as opened";
  ASSERT_EQ(store->CloseCardFile(reader), CloseStatus::kDone);
  // If a close wrote its index area back without having changed it, the reader's two entries would
  // replace the writer's three and C.ZIP would be lost.
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), written) << "the reader wrote nothing back";
  EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});

  StartDos();
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  // A new DOS and store read the file from disk, so this list does not rest on anything kept in
  // memory.
  EXPECT_EQ(AllNames(file), (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

TEST_F(CardFileTest, MovesStopAtBothEnds) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A", "B", "C"});
  struct Step {
    uint16_t mode;
    int32_t number;
    uint32_t expected;
  };
  // The steps run in sequence and most start from where the one before ended. With three cards the
  // positions run from 1 to 4, and 4 means after the last. A fourth next stays at 4, a previous
  // from 1 stays at 1, and numbers out of range are brought to the nearer end: 9 gives 4, while 0
  // and -5 give 1.
  const Step steps[] = {
      {kMoveFirst, 0, 1},     {kMoveNext, 0, 2},      {kMoveNext, 0, 3},        {kMoveNext, 0, 4},
      {kMoveNext, 0, 4},      {kMovePrevious, 0, 3},  {kMoveFirst, 0, 1},       {kMovePrevious, 0, 1},
      {kMoveAfterLast, 0, 4}, {kMovePrevious, 0, 3},  {kMoveToNumber, 2, 2},    {kMoveToNumber, 0, 1},
      {kMoveToNumber, 9, 4},  {kMoveToNumber, -5, 1}, {kMoveToNumber, 3, 3},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(store->MoveToCard(file, s.mode, s.number), s.expected) << "mode " << s.mode << " n " << s.number;
  }
  store->MoveToCard(file, kMoveAfterLast);
  // The position after the last card can be moved to but has no card, so reading, taking a stamp
  // and deleting must each refuse it without changing the file.
  EXPECT_EQ(store->ReadCard(file), CardStatus::kNoCurrentCard);
  CardStamp stamp;
  EXPECT_EQ(store->GetCardStamp(file, stamp), CardStatus::kNoCurrentCard);
  EXPECT_EQ(store->DeleteCard(file), CardStatus::kNoCurrentCard);
  EXPECT_EQ(file.recordOffset, file.counters.indexOffset);  // the end slot has no record
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);

  // Right after an open the first card is current.
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Filename(master), "A");
  // Next from a fresh open answers 2, which confirms that the position itself was 1 and not merely
  // that the first record could be read.
  EXPECT_EQ(store->MoveToCard(file, kMoveNext), 2u);
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

TEST_F(CardFileTest, AddInsertsAtTheCurrentCardAndDeleteKeepsTheRecords) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A", "B", "C"});
  // An add puts the new card in the current card's place and moves that card and the later ones on
  // by one. From A, B, C at position 2 this gives A, X, B, C.
  EXPECT_EQ(store->MoveToCard(file, kMoveToNumber, 2), 2u);
  FillMaster(master, "X");
  ASSERT_EQ(store->AddCard(file), CardStatus::kDone);
  uint32_t cards = 0, current = 0;
  CardStore::GetCardCount(file, cards, current);
  EXPECT_EQ(cards, 4u);
  EXPECT_EQ(current, 2u);  // the new card is current
  // The buffer still holds X from the add, so it is cleared first; the name seen below then has to
  // come from the file.
  ClearCard(master);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Filename(master), "X");
  EXPECT_EQ(AllNames(file), (std::vector<std::string>{"A", "X", "B", "C"}));

  // Rewrite in place; after the last card a rewrite adds.
  store->MoveToCard(file, kMoveToNumber, 3);
  // Position 3 is B now that X stands before it, so this rewrite changes B's record and adds no
  // card.
  FillMaster(master, "B2");
  ASSERT_EQ(store->WriteCard(file), CardStatus::kDone);
  store->MoveToCard(file, kMoveAfterLast);
  FillMaster(master, "D");
  ASSERT_EQ(store->WriteCard(file), CardStatus::kDone);
  EXPECT_EQ(AllNames(file), (std::vector<std::string>{"A", "X", "B2", "C", "D"}));

  // Deleting the last card leaves the position after the last current.
  EXPECT_EQ(store->MoveToCard(file, kMoveToNumber, 5), 5u);
  // AllNames left the position after the last card, so the move to 5 above is needed to make D
  // current. With D gone four cards remain and the position stays at 5, which is now the place
  // after the last.
  ASSERT_EQ(store->DeleteCard(file), CardStatus::kDone);
  CardStore::GetCardCount(file, cards, current);
  EXPECT_EQ(cards, 4u);
  EXPECT_EQ(current, 5u);
  EXPECT_EQ(store->ReadCard(file), CardStatus::kNoCurrentCard);
  // Deleting card 1 makes the next card current.
  store->MoveToCard(file, kMoveFirst);
  // The first entry is A's. Its removal brings X to position 1, and the position does not change,
  // so the next read gives X.
  ASSERT_EQ(store->DeleteCard(file), CardStatus::kDone);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Filename(master), "X");
  // The two deleted records, A and D, count as free bytes: 226. Five records were written in all,
  // counting X and D but not the rewrite of B, so the index offset stays at 502 + 565 = 1067.
  EXPECT_EQ(file.counters.freeBytes, 2u * 113);
  EXPECT_EQ(file.counters.indexOffset, 502u + 5 * 113);  // records never move or go
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);

  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  EXPECT_EQ(AllNames(file), (std::vector<std::string>{"X", "B2", "C"}));
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

TEST_F(CardFileTest, StampsComeFromTheDosClockAndFindTheirCard) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A", "B"});
  // The clock is set between the adds so that C's stamp differs from A's in each part: date, hour,
  // minute, second and hundredth.
  clock.set(vpc::DateTime{1995, 3, 14, 2, 23, 59, 58, 99});
  AddMasters(file, {"C"});
  CardStamp c;
  ASSERT_EQ(store->GetCardStamp(file, c), CardStatus::kDone);
  // Word 1 holds the number of cards before this one in its high byte, the odd second in bit 7 and
  // the hundredths in the low seven bits. The bit is needed because word 2 keeps seconds halved,
  // as DOS packs a time: 58 becomes 29 with the bit clear.
  EXPECT_EQ(c.Word(1), 2 << 8 | 0 << 7 | 99);           // two cards before it, an even second
  EXPECT_EQ(c.Word(2), 23 << 11 | 59 << 5 | 58 / 2);
  EXPECT_EQ(c.Word(3), (1995 - 1980) << 9 | 3 << 5 | 14);

  store->MoveToCard(file, kMoveFirst);
  CardStamp a;
  ASSERT_EQ(store->GetCardStamp(file, a), CardStatus::kDone);
  // The second is 27, an odd one, so word 2 holds 13 and bit 7 carries the remaining second: 128 +
  // 63 = 191.
  EXPECT_EQ(a.Word(1), 0 << 8 | 1 << 7 | 63);           // 13:45:27.63
  EXPECT_EQ(a.Word(2), 13 << 11 | 45 << 5 | 27 / 2);
  EXPECT_NE(a, c);

  EXPECT_EQ(store->MoveToCard(file, kMoveToStamp, c), 3u);
  EXPECT_EQ(store->MoveToCard(file, 0x805, a), 1u);  // any mode above 5 finds by stamp
  store->MoveToCard(file, kMoveToNumber, 2);
  CardStamp nobody;
  nobody.SetWord(0, 0xBEEF);
  // A stamp that no card has leaves the position where it was, so a caller can't tell a miss from
  // a find by the returned number alone. The read below confirms that B is still current.
  EXPECT_EQ(store->MoveToCard(file, kMoveToStamp, nobody), 2u);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Filename(master), "B");
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

TEST_F(CardFileTest, FindByStampFollowsInsertsAndDeletes) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A", "B", "C"});
  // Taking a stamp moves the position to that card, so a test must set its own position again
  // before a call that depends on it.
  auto stampOf = [&](uint32_t number) {
    store->MoveToCard(file, kMoveToNumber, int32_t(number));
    CardStamp s;
    EXPECT_EQ(store->GetCardStamp(file, s), CardStatus::kDone);
    return s;
  };
  CardStamp c = stampOf(3);
  EXPECT_EQ(store->MoveToCard(file, kMoveToStamp, c), 3u);  // the search learns where stamps stand
  // A card inserted before C moves it one place on; one added at the end takes a new place.
  clock.advanceHundredths(7);
  store->MoveToCard(file, kMoveToNumber, 2);
  FillMaster(*file.layout, "X");
  ASSERT_EQ(store->AddCard(file), CardStatus::kDone);
  // The cards are now A, X, B, C, so a search still going by the place learned before, 3, would
  // give B.
  EXPECT_EQ(store->MoveToCard(file, kMoveToStamp, c), 4u);
  store->MoveToCard(file, kMoveAfterLast);
  clock.advanceHundredths(7);
  AddMasters(file, {"Z"});
  CardStamp z = stampOf(5);
  EXPECT_EQ(store->MoveToCard(file, kMoveToStamp, z), 5u);
  // Deleting the first card moves every other one back.
  store->MoveToCard(file, kMoveFirst);
  ASSERT_EQ(store->DeleteCard(file), CardStatus::kDone);
  // With A gone the cards are X, B, C, Z: C goes back from 4 to 3, and Z from 5 to 4.
  EXPECT_EQ(store->MoveToCard(file, kMoveToStamp, c), 3u);
  EXPECT_EQ(store->MoveToCard(file, kMoveToStamp, z), 4u);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Filename(master), "Z");
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

// Stamps in order are found by the search in order, which keeps what its first levels read: a
// change of the entries (here one that leaves the card count as it was) must not leave it going
// by stamps that have moved, which would send it to the table made from every entry.
TEST_F(CardFileTest, FindByStampInOrderFollowsChangesThatKeepTheCount) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  std::vector<std::string> names;
  for (int n = 0; n < 300; ++n) names.push_back("F" + std::to_string(n));
  for (const std::string& name : names) AddMasters(file, {name.c_str()});
  // Collects the stamps by card number, then looks each one up from last to first, going back to
  // card 1 before every search so that the starting position gives no help. The names vector must
  // match the file's order when this runs.
  auto everyCardFound = [&] {
    std::vector<CardStamp> stamps;
    for (uint32_t n = 1; n <= file.counters.cards; ++n) {
      store->MoveToCard(file, kMoveToNumber, int32_t(n));
      CardStamp s;
      EXPECT_EQ(store->GetCardStamp(file, s), CardStatus::kDone);
      stamps.push_back(s);
    }
    for (uint32_t n = file.counters.cards; n >= 1; --n) {
      store->MoveToCard(file, kMoveFirst);
      EXPECT_EQ(store->MoveToCard(file, kMoveToStamp, stamps[n - 1]), n);
      EXPECT_EQ(store->ReadCard(file), CardStatus::kDone);
      EXPECT_EQ(Filename(master), names[n - 1]);
    }
    // Still false when the ordered search was enough; the table made from every entry would have
    // set it.
    EXPECT_FALSE(file.stampPositionsKnown);
  };
  everyCardFound();
  store->MoveToCard(file, kMoveFirst);
  // Deleting F0 and adding LAST brings the count back to 300 while the other 299 cards each move
  // one place forward, so a check of the count alone would not notice the change.
  ASSERT_EQ(store->DeleteCard(file), CardStatus::kDone);
  names.erase(names.begin());
  AddMasters(file, {"LAST"});
  names.push_back("LAST");
  everyCardFound();
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

TEST_F(CardFileTest, TheCardInTheLastAddedCardsPlaceIsReadOnceADeleteMovedIt) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A", "B"});
  store->MoveToCard(file, kMoveToNumber, 2);
  CardStamp b;
  ASSERT_EQ(store->GetCardStamp(file, b), CardStatus::kDone);
  // X goes in before B, then goes again: B is card 2 once more.
  FillMaster(master, "X");
  // X takes place 2 and B moves to 3; the delete then brings B back to 2. Anything remembered
  // about the card last added at place 2 would give X's stamp or record here.
  ASSERT_EQ(store->AddCard(file), CardStatus::kDone);
  CardStamp x;
  ASSERT_EQ(store->GetCardStamp(file, x), CardStatus::kDone);
  EXPECT_NE(x, b);
  ASSERT_EQ(store->DeleteCard(file), CardStatus::kDone);
  ASSERT_EQ(store->MoveToCard(file, kMoveToNumber, 2), 2u);
  CardStamp now;
  ASSERT_EQ(store->GetCardStamp(file, now), CardStatus::kDone);
  EXPECT_EQ(now, b);
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Filename(master), "B");
  // Adds at the end after it keep the entries after them in place.
  AddMasters(file, {"C", "D"});
  EXPECT_EQ(AllNames(file), (std::vector<std::string>{"A", "B", "C", "D"}));
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  EXPECT_EQ(AllNames(file), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

TEST_F(CardFileTest, AStampTwoCardsShareFindsTheFirstOfThemFromAnywhere) {
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  AddMasters(file, {"A", "B", "C", "D"});
  CardStamp a, d;
  store->MoveToCard(file, kMoveFirst);
  ASSERT_EQ(store->GetCardStamp(file, a), CardStatus::kDone);
  store->MoveToCard(file, kMoveToNumber, 4);
  ASSERT_EQ(store->GetCardStamp(file, d), CardStatus::kDone);
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  // D's entry is given A's stamp, as a damaged or hand-made file may have it.
  std::vector<uint8_t> bytes = ReadHostFile(dir / "vol-idx.crd");
  // Finds D's entry by its stamp bytes, so the test need not work out where the index area begins.
  auto at = std::search(bytes.begin(), bytes.end(), d.bytes.begin(), d.bytes.end());
  ASSERT_NE(at, bytes.end());
  std::copy(a.bytes.begin(), a.bytes.end(), at);
  WriteHostFile(dir / "vol-idx.crd", bytes);

  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  // The answer must be card 1 from each start. Taking the nearest match would give 4 from card 3,
  // and accepting the current card would give 4 from D itself.
  for (int from : {3, 4, 1}) {  // from D's neighbour, from D itself, from A
    store->MoveToCard(file, kMoveToNumber, from);
    EXPECT_EQ(store->MoveToCard(file, kMoveToStamp, a), 1u) << from;
  }
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

// Cards added at the end get stamps in rising order, however many come in one hundredth (the
// count byte wraps every 256 cards) and after a deletion; such a file finds each card by a search
// in order, and a file whose entries stand in another order still finds every one.
TEST_F(CardFileTest, EveryCardIsFoundByItsStampWhetherTheStampsStandInOrderOrNot) {
  constexpr int kCards = 600;
  CardFile file;
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  std::vector<std::string> names;
  for (int i = 0; i < kCards; ++i) {
    names.push_back("F" + std::to_string(i));
    if (i == 300) {  // one card deleted before the rest, in the same hundredth
      store->MoveToCard(file, kMoveToNumber, 10);
      ASSERT_EQ(store->DeleteCard(file), CardStatus::kDone);
      // Card numbers begin at 1 and the vector at 0, so card 10 is element 9. The new name was
      // pushed before this, so names.back() is still the card about to be added, and 599 names
      // remain in the end.
      names.erase(names.begin() + 9);
    }
    if (i == 450) clock.advanceHundredths(1);
    // The deletion above leaves the position in the middle, and an add there would insert instead
    // of append, which would break the rising order checked below.
    store->MoveToCard(file, kMoveAfterLast);
    FillMaster(master, names.back());
    ASSERT_EQ(store->AddCard(file), CardStatus::kDone);
  }
  std::vector<CardStamp> stamps;
  for (uint32_t n = 1; n <= names.size(); ++n) {
    store->MoveToCard(file, kMoveToNumber, int32_t(n));
    ASSERT_EQ(store->GetCardStamp(file, stamps.emplace_back()), CardStatus::kDone);
    if (n > 1) {
      // Neighbours are compared strictly, so equal stamps fail as well as falling ones, including
      // where the count byte goes from 255 back to 0.
      ASSERT_LT(stamps[n - 2].Order(), stamps[n - 1].Order()) << n;
    }
  }
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);

  // Opens the file afresh so that nothing learned about stamps carries over from the adds. The
  // stamps and names vectors stay paired by index, whatever order the entries have on disk.
  auto findsEveryCard = [&](const std::vector<std::string>& expected) {
    ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
    for (size_t i = 0; i < stamps.size(); ++i) {
      store->MoveToCard(file, kMoveToNumber, i % 2 ? 1 : int32_t(stamps.size()));  // never from a neighbour
      const uint32_t number = store->MoveToCard(file, kMoveToStamp, stamps[i]);
      ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
      // The number is only shown on failure, not compared, because in the reordered file a card's
      // number no longer follows from i. The name read back proves the find.
      ASSERT_EQ(Filename(master), names[i]) << "card " << number;
    }
    EXPECT_EQ(AllNames(file), expected);
    ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  };
  findsEveryCard(names);

  // The same entries in another order: pairs swapped and the first third moved to the end.
  std::vector<uint8_t> bytes = ReadHostFile(dir / "vol-idx.crd");
  const size_t at = GetLe32(bytes, 4), count = GetLe32(bytes, 8);
  std::vector<std::array<uint8_t, kIndexEntrySize>> entries(count);
  // An entry moves as a whole, record offset and stamp together, so each stamp still leads to its
  // own record after the reordering.
  for (size_t i = 0; i < count; ++i) std::copy_n(bytes.begin() + ptrdiff_t(at + 12 * i), 12, entries[i].begin());
  // With 599 entries the last has no partner and keeps its place; the condition i + 1 < count
  // stops before it. The rotation then takes the first 199 entries to the end.
  for (size_t i = 0; i + 1 < count; i += 2) std::swap(entries[i], entries[i + 1]);
  std::rotate(entries.begin(), entries.begin() + ptrdiff_t(count / 3), entries.end());
  for (size_t i = 0; i < count; ++i) std::copy(entries[i].begin(), entries[i].end(), bytes.begin() + ptrdiff_t(at + 12 * i));
  WriteHostFile(dir / "vol-idx.crd", bytes);
  std::vector<std::string> shuffled;
  for (const auto& entry : entries) {
    CardStamp s;
    // The stamp follows the 4-byte record offset in the entry. Its place in the stamps vector
    // gives the name, which builds the order AllNames should now report.
    std::copy_n(entry.begin() + 4, CardStamp::kSize, s.bytes.begin());
    shuffled.push_back(names[size_t(std::find(stamps.begin(), stamps.end(), s) - stamps.begin())]);
  }
  findsEveryCard(shuffled);
}

TEST_F(CardFileTest, OpenModes) {
  CardFile file;
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kNotFound);
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenStoredLayout), OpenStatus::kNotFound);
  // Neither mode may create the card file, nor leave a work file behind after failing to find it.
  EXPECT_TRUE(Listing().empty());

  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kCreateNew), OpenStatus::kDone);
  AddMasters(file, {"A"});
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  auto withOne = ReadHostFile(dir / "vol-idx.crd");

  // Create-new refuses a name that is taken, and the checks below show that the refusal leaves the
  // existing bytes and directory as they were.
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kCreateNew), OpenStatus::kCannotCreate);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), withOne);

  // Mode 5 works through the layout the file holds.
  CardLayout other = CardLayout::Build(kSearchCard);
  // The layout passed in describes a different card, yet the open succeeds because this mode takes
  // the stored one. Callers must then use file.layout, which is not their own layout and is null
  // again after the close.
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, other, kOpenStoredLayout), OpenStatus::kDone);
  ASSERT_NE(file.layout, &other);
  EXPECT_EQ(file.layout->Name(), "master");
  ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);
  EXPECT_EQ(Filename(*file.layout), "A");
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  EXPECT_EQ(file.layout, nullptr);
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, other, kOpenExisting), OpenStatus::kLayoutMismatch);
  EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});

  // Mode 3 starts over.
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kCreateReplacing), OpenStatus::kDone);
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  // The card added earlier is gone: the replaced file equals a new, empty one byte for byte.
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), ReadFixture("master_new.crd"));

  // A file of no bytes (a program stopped right after creating it) is made anew by open-or-create
  // only; the other modes still refuse it.
  WriteHostFile(dir / "vol-idx.crd", {});
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kNotCardFile);
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kCreateNew), OpenStatus::kCannotCreate);
  EXPECT_TRUE(ReadHostFile(dir / "vol-idx.crd").empty());
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  EXPECT_EQ(ReadHostFile(dir / "vol-idx.crd"), ReadFixture("master_new.crd"));

  // An open CardFile is not opened twice.
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, 1), OpenStatus::kDone);
  // The refused second open must leave the first undisturbed, so the file is still open and its
  // close still works and removes the work file.
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, 1), OpenStatus::kOtherFailure);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});
}

// The master card with field names and windows of its own, or with a longer last field.
struct MasterVariant {
  std::vector<FieldDefinition> fields;
  LayoutDefinition definition;
  explicit MasterVariant(bool longerRecord) : fields(kMasterCard.fields.begin(), kMasterCard.fields.end()) {
    // There are nine names here and the loop below takes one for each field, so a master card with
    // more fields would read past the end.
    static constexpr std::string_view kNames[] = {"name", "bytes", "when", "about", "btn", "n_IDX", "cat", "c_IDX", "dir"};
    for (size_t i = 0; i < fields.size(); ++i) {
      fields[i].name = kNames[i];
      fields[i].column = uint8_t(fields[i].column + 1);
    }
    // One more column in the last field changes the record size, the one difference that an open
    // must refuse.
    if (longerRecord) fields.back().width = uint8_t(fields.back().width + 1);
    definition = kMasterCard;
    definition.column = 30;
    // This has to follow the assignment from kMasterCard, which would otherwise put the original
    // fields back.
    definition.fields = fields;
  }
};

TEST_F(CardFileTest, StoredLayoutMayDifferInNamesAndPlacesButNotInRecordSize) {
  for (bool longer : {false, true}) {
    MasterVariant variant(longer);
    CardLayout theirs = CardLayout::Build(variant.definition);
    CardFile file;
    // The second round finds the file of the first still there, so the mode must be one that
    // replaces it.
    ASSERT_EQ(store->OpenCardFile(file, kCatalog, theirs, kCreateReplacing), OpenStatus::kDone);
    ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
    EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting),
              longer ? OpenStatus::kLayoutMismatch : OpenStatus::kDone)
        << "record " << theirs.RecordSize();
    if (file.IsOpen()) store->CloseCardFile(file);
    EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});
  }
}

TEST_F(CardFileTest, WorkFileNamesCountInHexLeastDigitFirstAndSkipTakenNames) {
  // The number is written in hexadecimal with its digits reversed: 16 is 10 in hex and gives "01",
  // 31 is 1F and gives "F1", and 0x1234 gives "4321".
  const std::pair<uint32_t, const char*> names[] = {
      {1, "~LW~1"}, {9, "~LW~9"}, {10, "~LW~A"}, {15, "~LW~F"}, {16, "~LW~01"},
      {17, "~LW~11"}, {31, "~LW~F1"}, {32, "~LW~02"}, {0x1234, "~LW~4321"},
  };
  for (auto [n, name] : names) EXPECT_EQ(WorkFileName(n), name) << n;

  fs::create_directory(dir / "~lw~1");  // a directory counts as taken
  WriteHostFile(dir / "~lw~2", {1, 2, 3});
  CardFile a, b;
  ASSERT_EQ(store->OpenCardFile(a, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
  EXPECT_EQ(a.workPath, "C:\\~LW~3");
  // The same card file can be opened again while the first is open, as nothing has been added
  // through it yet. The first one's work file holds ~LW~3, so this one gets the next name.
  ASSERT_EQ(store->OpenCardFile(b, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  EXPECT_EQ(b.workPath, "C:\\~LW~4");
  EXPECT_EQ(store->CloseCardFile(b), CloseStatus::kDone);
  EXPECT_EQ(store->CloseCardFile(a), CloseStatus::kDone);
  // Each close removes only the work file its own open made; the directory and the file that were
  // there before remain, the latter with its bytes unchanged.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"vol-idx.crd", "~lw~1", "~lw~2"}));
  EXPECT_EQ(ReadHostFile(dir / "~lw~2"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(CardFileTest, PathsBeyondSeventyBytesAreRefused) {
  // 66 characters of directory: the card file's name fits, its work file's path does not.
  std::string dosDir = "C:";
  fs::path hostDir = dir;
  for (const char* part : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF", "GGGGGGGG"}) {
    dosDir += std::string("\\") + part;
    hostDir /= part;
  }
  dosDir += "\\";
  fs::create_directories(hostDir);
  // "C:" with seven parts of nine characters and a final backslash is 2 + 63 + 1 = 66. Adding "X"
  // makes 67, within seventy, but "~LW~1" makes 71.
  ASSERT_EQ(dosDir.size(), 66u);
  CardFile file;
  EXPECT_EQ(store->OpenCardFile(file, dosDir + "X", master, kOpenOrCreate), OpenStatus::kNotCardFile);
  EXPECT_FALSE(file.IsOpen());
  // The failure comes only at the work file, after the card file was created, so X stays in the
  // directory although the open was refused.
  EXPECT_EQ(std::distance(fs::directory_iterator(hostDir), fs::directory_iterator{}), 1);  // X only
  // This path is 66 + 8 = 74 bytes, too long for the card file itself, so the open fails before
  // creating anything and the count below stays at 1.
  EXPECT_EQ(store->OpenCardFile(file, dosDir + "LONG.CRD", master, kOpenOrCreate), OpenStatus::kOtherFailure);
  EXPECT_EQ(std::distance(fs::directory_iterator(hostDir), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace mv
