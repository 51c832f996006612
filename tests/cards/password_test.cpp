/*
 * Covers card files guarded by four passwords, from the scrambling of bytes up to the prompt on
 * the screen. A file is made through the store and closed, then its host bytes are edited to add
 * the flag and the scrambled passwords. Reopening it makes the store ask a PasswordPrompt and set
 * the file's access level from the entry that matches. ScriptedPrompt gives those answers without
 * a screen, and ScreenPasswordPrompt is tested on its own with queued keys.
 */
#include <gtest/gtest.h>

#include <deque>

#include "cards/password.h"
#include "cards/password_prompt.h"
#include "card_fixture.h"
#include "platform/screen/scan_codes.h"
#include "platform/screen/test_backend.h"

namespace mv {
namespace {

constexpr const char* kCatalog = "C:\\VOL-IDX.CRD";

TEST(Password, NormalizeAndScramble) {
  // Outer spaces are trimmed and inner ones kept; the unused bytes are NUL.
  EXPECT_EQ(NormalizePassword("  ab c  "), (Password{'a', 'b', ' ', 'c'}));
  EXPECT_EQ(NormalizePassword("   "), Password{});
  // The 19 characters are cut to 16, so the last one kept is at index 15.
  EXPECT_EQ(NormalizePassword("0123456789abcdefXYZ")[15], 'f');
  // With only key bytes 0 and 3 set, "AB" shows the adds and the swaps: 'A' gets key byte 0 and
  // stays at 0; 'B' goes to 14 in round 0 and gets key byte 3 there in round 1; NULs stay NUL.
  ScrambleKey key{};
  key[0] = 1;
  key[3] = 2;
  Password ab{'A', 'B'};
  // 'A' + 1 gives the 'B' at 0, and 'B' + 2 gives the 'D' at 14.
  Password expected{};
  expected[0] = 'B';
  expected[14] = 'D';
  EXPECT_EQ(ScramblePassword(ab, key), expected);
  EXPECT_EQ(ScramblePassword(Password{}, kDefaultScrambleKey), Password{});
  EXPECT_NE(ScramblePassword(ab, kDefaultScrambleKey), ab);
}

// Answers the prompt from a script.
struct ScriptedPrompt : PasswordPrompt {
  // nullopt stands for a cancelled prompt, which is not the same as an empty entry.
  std::deque<std::optional<std::string>> entries;
  bool again = true;
  int asked = 0, retries = 0;
  std::optional<std::string> Ask() override {
    ++asked;
    // A script that has run out cancels; front() on an empty deque would be undefined.
    if (entries.empty()) return std::nullopt;
    auto e = entries.front();
    entries.pop_front();
    return e;
  }
  bool TryAgain() override {
    ++retries;
    return again;
  }
};

class PasswordFileTest : public CardFixture {
 protected:
  // A catalog with one card, protected by these passwords (empty: not set).
  void WriteProtected(std::array<std::string, 4> passwords, const ScrambleKey& key = kDefaultScrambleKey) {
    CardFile file;
    ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenOrCreate), OpenStatus::kDone);
    AddMasters(file, {"A"});
    ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
    std::vector<uint8_t> bytes = ReadHostFile(dir / "vol-idx.crd");
    // The store has closed the file by now, so this edit of the header's flag word at 24 is not
    // overwritten by it.
    PutLe16(bytes, 24, kFlagPasswordProtected);
    // The first password is at 635 and the others follow 16 bytes apart, at 651, 667 and 683.
    size_t block = 502 + 113 + 12 + 8;
    for (size_t i = 0; i < 4; ++i) {
      if (passwords[i].empty()) continue;
      Password p = ScramblePassword(NormalizePassword(passwords[i]), key);
      std::copy(p.begin(), p.end(), bytes.begin() + ptrdiff_t(block + 16 * i));
    }
    WriteHostFile(dir / "vol-idx.crd", bytes);
  }
  void UsePrompt(const ScrambleKey& key = kDefaultScrambleKey) {
    CardStoreSettings settings;
    // The store gets the address, so entries and counters changed after this call still take
    // effect.
    settings.prompt = &prompt;
    settings.scrambleKey = key;
    StartDos(settings);
  }
  ScriptedPrompt prompt;
};

TEST_F(PasswordFileTest, ThePasswordGivenSetsTheAccessLevel) {
  struct Case {
    std::vector<std::optional<std::string>> entries;
    OpenStatus status;
    uint8_t level;
    CardStatus add, rewrite;
  };
  // The first password gives level 3 and each later one a level less. Adding needs at least 1,
  // rewriting and deleting at least 2. Case matters, so "First" fails. After three wrong entries
  // the open is refused, and the "first" in fourth place is not asked for.
  const Case cases[] = {
      {{"first"}, OpenStatus::kDone, 3, CardStatus::kDone, CardStatus::kDone},
      {{"  second "}, OpenStatus::kDone, 2, CardStatus::kDone, CardStatus::kDone},
      {{"nope", "third"}, OpenStatus::kDone, 1, CardStatus::kDone, CardStatus::kAccessTooLow},
      {{"fourth"}, OpenStatus::kDone, 0, CardStatus::kAccessTooLow, CardStatus::kAccessTooLow},
      {{"First", "FIRST", "first"}, OpenStatus::kDone, 3, CardStatus::kDone, CardStatus::kDone},
      {{"a", "b", "c", "first"}, OpenStatus::kPasswordRefused, 0, {}, {}},
      {{std::nullopt}, OpenStatus::kPasswordRefused, 0, {}, {}},
  };
  WriteProtected({"first", "second", "third", "fourth"});
  const std::vector<uint8_t> protectedFile = ReadHostFile(dir / "vol-idx.crd");
  UsePrompt();
  for (const Case& c : cases) {
    // Each case starts from the same bytes, since the writes, the deletion and the level kept in
    // the header change the file.
    WriteHostFile(dir / "vol-idx.crd", protectedFile);
    // Replaces whatever a refused case left in the script.
    prompt.entries.assign(c.entries.begin(), c.entries.end());
    prompt.asked = 0;
    CardFile file;
    ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), c.status) << c.entries.front().value_or("cancel");
    EXPECT_LE(prompt.asked, 3);
    if (c.status != OpenStatus::kDone) {
      EXPECT_EQ(Listing(), std::vector<std::string>{"vol-idx.crd"});
      continue;
    }
    EXPECT_EQ(file.accessLevel, c.level);
    ASSERT_EQ(store->ReadCard(file), CardStatus::kDone);  // reading needs no level
    EXPECT_EQ(store->WriteCard(file), c.rewrite);
    EXPECT_EQ(store->DeleteCard(file), c.rewrite);
    store->MoveToCard(file, kMoveAfterLast);
    EXPECT_EQ(store->AddCard(file), c.add);
    ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
    // The level granted is kept in the header's flags.
    EXPECT_EQ(GetLe16(ReadHostFile(dir / "vol-idx.crd"), 24), kFlagPasswordProtected | c.level << 13);
  }
}

TEST_F(PasswordFileTest, EmptyEntryMatchesAnUnsetPasswordAndTheKeyIsASetting) {
  ScrambleKey other = kDefaultScrambleKey;
  // One changed key byte is enough to make "boss" fail under the default key.
  other[5] ^= 0x55;
  WriteProtected({"boss", "", "", ""}, other);
  CardFile file;
  // Without a prompt nobody can answer.
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kPasswordRefused);

  UsePrompt();
  prompt.entries = {"boss"};
  // One wrong entry followed by a refusal to retry ends the open, hence a single TryAgain call.
  prompt.again = false;
  EXPECT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kPasswordRefused);
  EXPECT_EQ(prompt.retries, 1);

  UsePrompt(other);
  prompt.entries = {"boss"};
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  EXPECT_EQ(file.accessLevel, 3);
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
  prompt.entries = {""};
  ASSERT_EQ(store->OpenCardFile(file, kCatalog, master, kOpenExisting), OpenStatus::kDone);
  // The first slot holds "boss", so the empty entry matches the second, unset one, which gives
  // level 2.
  EXPECT_EQ(file.accessLevel, 2);
  ASSERT_EQ(store->CloseCardFile(file), CloseStatus::kDone);
}

TEST(ScreenPasswordPrompt, EchoesStarsEditsAndCancels) {
  vpc::ManualClock clock;
  vpc::Machine machine(clock);
  auto backend = std::make_unique<vpc::TestScreenBackend>();
  // The object stays where it is when the unique_ptr moves into the screen, so this reference
  // remains usable.
  vpc::TestScreenBackend& keys = *backend;
  vpc::Screen screen(machine, std::move(backend));
  ScreenPasswordPrompt prompt(screen);

  keys.typeText("abc");
  keys.pushKey(vpc::keyForChar(vpc::kCharBackspace));
  keys.pushKey(vpc::KeyEvent{0x3B, 0});  // F1: no character, ignored
  keys.typeText("d");
  keys.pushKey(vpc::kKeyEnter);
  EXPECT_EQ(prompt.Ask(), "abd");
  EXPECT_EQ(screen.windowDepth(), 0u);

  keys.typeText("0123456789ABCDEFG");
  keys.pushKey(vpc::kKeyEnter);
  // The extra character is dropped with a beep, and the entry can still be finished with Enter.
  EXPECT_EQ(prompt.Ask(), "0123456789ABCDEF");
  EXPECT_EQ(keys.beeps().size(), 1u);  // the 17th character

  keys.typeText("xy");
  keys.pushKey(vpc::kKeyEscape);
  EXPECT_EQ(prompt.Ask(), std::nullopt);
  EXPECT_EQ(prompt.Ask(), std::nullopt);  // no key will ever come

  // Enter takes the preselected retry, Right moves to the other choice, the letter t picks the
  // retry without Enter, and Escape declines.
  keys.pushKey(vpc::kKeyEnter);
  EXPECT_TRUE(prompt.TryAgain());
  keys.pushKey(extendedKey(vpc::kScanRight));
  keys.pushKey(vpc::kKeyEnter);
  EXPECT_FALSE(prompt.TryAgain());
  keys.typeText("t");
  EXPECT_TRUE(prompt.TryAgain());
  keys.pushKey(vpc::kKeyEscape);
  EXPECT_FALSE(prompt.TryAgain());
}

}  // namespace
}  // namespace mv
