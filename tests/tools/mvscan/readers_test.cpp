// The description readers, each on its own: FILES.BBS in its styles, DESCRIPT.ION, the card text
// a description becomes, and the description an archive carries.
#include <gtest/gtest.h>

#include "tests/tools/mvscan/test_archives.h"
#include "tools/mvscan/archive_diz.h"
#include "tools/mvscan/descript_ion.h"
#include "tools/mvscan/description_text.h"
#include "tools/mvscan/diz_text.h"
#include "tools/mvscan/files_bbs.h"

namespace mv::test {
namespace {

using scan::DescriptionEntry;
using Entries = std::vector<DescriptionEntry>;

// Feeds literal bytes to each description reader and compares the whole result, with no machine or
// disk involved. The list readers turn text into entries of an upper-cased name and a raw
// description, which may still hold line breaks or a leading blank. CardDescription makes such raw
// text into the single line of at most 46 characters that a card takes. The archive tests build
// their archives in memory and pass them through Diz to the search for a description file.
TEST(FilesBbs, EachStyleGivesNameAndDescription) {
  struct Case {
    const char* line;
    DescriptionEntry entry;
  };
  // Size, date and bracketed counter are columns to drop, in the combinations shown. A number
  // counts as a size only with a date behind it: "2345678 12-10-93" goes, while the 1995 of "1995
  // calendar" stays.
  const Case cases[] = {
      {"PKZ204G.EXE  The archiver", {"PKZ204G.EXE", "The archiver"}},
      {"pkz204g.exe The archiver", {"PKZ204G.EXE", "The archiver"}},
      {"DOOM.ZIP     2345678 12-10-93  Doom shareware", {"DOOM.ZIP", "Doom shareware"}},
      {"DOOM.ZIP  2,345,678  12/10/1993 Doom shareware", {"DOOM.ZIP", "Doom shareware"}},
      {"DOOM.ZIP  12-10-93  Doom shareware", {"DOOM.ZIP", "Doom shareware"}},
      {"DOOM.ZIP [12] Doom shareware", {"DOOM.ZIP", "Doom shareware"}},
      {"DOOM.ZIP [ 3] 2345678 12-10-93 Doom shareware", {"DOOM.ZIP", "Doom shareware"}},
      {"DOOM.ZIP\t1995 calendar", {"DOOM.ZIP", "1995 calendar"}},  // a number alone is text
      {"README", {"README", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan::ReadFilesBbs(c.line), Entries{c.entry}) << c.line;
}

TEST(FilesBbs, ContinuationsJoinTheirEntryAndCommentsArePassedOver) {
  // A blank line or a separator closes the entry, so an indented line after it belongs to no one.
  // The second chess.zip is dropped together with its continuation, which must not end up on the
  // first. The last literal is split after \x1A because the A of AFTER would otherwise be read as
  // another hex digit.
  const std::string list =
      "==========================================\r\n"
      "; Games for DOS\r\n"
      "-- uploads of 1995 --\r\n"
      "\r\n"
      "   stray continuation before any entry\r\n"
      "TETRIS.ZIP   Falling blocks\r\n"
      "             | with music\r\n"
      "                 and a level editor\r\n"
      "\r\n"
      "      after a blank line: nobody's\r\n"
      "CHESS.ZIP    Chess\r\n"
      "\xC4\xC4\xC4\xC4 box drawing \xC4\xC4\r\n"
      "      after a separator: nobody's\r\n"
      "chess.zip    second entry of a name\r\n"
      "  its continuation\r\n"
      "LAST.ZIP     no line end\x1A" "AFTER.ZIP behind the end mark";
  // Behind a bar the text is kept as it stands, hence the blank before "with music"; without a bar
  // the indent is removed.
  EXPECT_EQ(scan::ReadFilesBbs(list), (Entries{{"TETRIS.ZIP", "Falling blocks\n with music\nand a level editor"},
                                              {"CHESS.ZIP", "Chess"},
                                              {"LAST.ZIP", "no line end"}}));
}

TEST(FilesBbs, DosNames) {
  for (const char* good : {"A", "README", "PKZ204G.EXE", "X.Z", "NAME.", "$&~1.{}", "A-B_C.D@"})
    EXPECT_TRUE(scan::IsDosFileName(good)) << good;
  // The limits are eight characters, one dot and three more: TOOLONGNAME has eleven, LONG has
  // four, and .BBS has nothing before its dot. An empty extension, as in "NAME." above, is
  // allowed.
  for (const char* bad : {"", ".BBS", "TOOLONGNAME.TXT", "NAME.LONG", "A*.ZIP", "A?.ZIP", "A.B.C", "\"Q\"", "|"})
    EXPECT_FALSE(scan::IsDosFileName(bad)) << bad;
}

TEST(DescriptIon, NamesPlainAndQuoted) {
  const std::string list =
      "pacman.zip Pac-Man\r\n"
      "\"My Game.zip\" quoted long name\n"
      "\"unclosed.zip no description\r\n"
      "\r\n"
      "GAMES the games\r\n"
      "PACMAN.ZIP listed twice\r\n"
      "BARE.TXT\r\n";
  // The blank that ends the name stays at the front of the description. Long names are accepted
  // here, a line whose quote never closes gives no entry, and the first listing of a name wins
  // whatever its case.
  EXPECT_EQ(scan::ReadDescriptIon(list), (Entries{{"PACMAN.ZIP", " Pac-Man"},
                                                 {"MY GAME.ZIP", " quoted long name"},
                                                 {"GAMES", " the games"},
                                                 {"BARE.TXT", ""}}));
}

TEST(CardDescription, CleanedJoinedAndCut) {
  struct Case {
    std::string raw, card;
  };
  // Line breaks, tabs and runs of blanks each become one blank, and blanks at either end go.
  // Escape sequences and control bytes take no room in the 46 characters, while bytes from 0x80 up
  // are kept as CP437 characters.
  const Case cases[] = {
      {"  plain   text  ", "plain text"},
      {"first line\nsecond\n\nthird", "first line second third"},
      {"\x1B[1;33mYellow\x1B[0m text", "Yellow text"},
      {"\x1B[2J\x1B[K\x1B[10;20Hmoved", "moved"},
      {"tab\there\x07 bell\x01\x7F", "tab here bell"},
      {"\x1B" "alone", "alone"},  // an escape without "[" is a control byte, dropped alone
      {"cut in \x1B[1;2", "cut in"},  // a sequence the text ends in is dropped whole
      {"\xB0\xB1\xB2 CP437 kept", "\xB0\xB1\xB2 CP437 kept"},
      {std::string(50, 'x'), std::string(46, 'x')},
      {std::string(45, 'x') + "   yz", std::string(45, 'x')},  // the owed blank is the 46th: trimmed
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scan::CardDescription(c.raw), c.card) << c.raw;
}

TEST(DizText, LinesJoinedUpToTheEndMark) {
  // The dashed line stays as text here, whereas FILES.BBS treats such a line as a separator.
  EXPECT_EQ(scan::DizDescription("ACME Editor v1.0\r\n--------------\r\nA small editor\r\n\x1Agarbage"),
            "ACME Editor v1.0 -------------- A small editor");
}

// "(none)" keeps an archive without a description apart from one whose description is empty. The
// span only views `archive`, which must outlive `bytes`.
std::string Diz(const std::string& archive) {
  scan::MemoryArchiveBytes bytes(std::span(reinterpret_cast<const uint8_t*>(archive.data()), archive.size()));
  std::string text;
  return scan::FindArchiveDiz(bytes, text) ? text : "(none)";
}

TEST(ArchiveDiz, FoundAtTheTopLevelOfEachFormat) {
  // A small archive is read whole from its first read; one past it is read on in pieces (bytes
  // that do not compress keep it large).
  std::string noise;
  // The fixed seed gives the same bytes on each run. They are taken from bit 16 up because the low
  // bits of such a generator repeat after short periods.
  for (uint32_t x = 7; noise.size() < 40000; x = x * 1103515245u + 12345u) noise += char(x >> 16);
  for (const std::string& program : {std::string(3000, 'p'), noise}) {
    // The description comes second, so the reader has to get past the program first, and its
    // lower-case name must match too.
    const Members members = {{"PROGRAM.EXE", program}, {"file_id.diz", "The program\r\n"}};
    for (const char* format : {"zip", "7zip", "ustar", "cpio"})
      EXPECT_EQ(Diz(MakeArchive(format, members)), "The program\r\n") << format << " " << program.size();
    EXPECT_EQ(Diz(MakeStoredLha(members)), "The program\r\n") << "lha " << program.size();
  }
}

TEST(ArchiveDiz, WhichFileCounts) {
  struct Case {
    const char* what;
    Members members;
    std::string diz;
  };
  // The order of members does not decide: FILE_ID.DIZ wins even when DESC.SDI comes first. A
  // leading "./" still counts as the top level, but a real folder does not. The overlong text
  // loses exactly its last 100 bytes.
  const Case cases[] = {
      {"no description", {{"A.TXT", "a"}}, "(none)"},
      {"only in a folder", {{"SUB/FILE_ID.DIZ", "deep"}}, "(none)"},
      {"DESC.SDI when there is no DIZ", {{"DESC.SDI", "sdi"}, {"B.TXT", "b"}}, "sdi"},
      {"the DIZ before DESC.SDI", {{"DESC.SDI", "sdi"}, {"FILE_ID.DIZ", "diz"}}, "diz"},
      {"./ in front", {{"./FILE_ID.DIZ", "dot"}}, "dot"},
      {"a long one cut", {{"FILE_ID.DIZ", std::string(scan::kMaxDizBytes + 100, 'd')}},
       std::string(scan::kMaxDizBytes, 'd')},
  };
  for (const Case& c : cases) EXPECT_EQ(Diz(MakeArchive("zip", c.members)), c.diz) << c.what;
}

TEST(ArchiveDiz, DamagedOrNoArchiveHasNone) {
  // Text that does not compress: a cut through the archive cuts the description's bytes.
  std::string text;
  // Yields 2000 characters from '!' to 'z'. With 90 possible values each carries about 6.5 bits,
  // so even packed they need some 1600 bytes and the cut at 1000 falls inside them.
  for (uint32_t x = 1; text.size() < 2000; x = x * 1103515245u + 12345u) text += char('!' + (x >> 16) % 90);
  std::string zip = MakeArchive("zip", {{"FILE_ID.DIZ", text}});
  std::string truncated = zip.substr(0, 1000);  // the writer pads the archive to 10240 bytes
  // A zip entry starts with 30 fixed bytes and then the name, here 11, so 40 bytes stop one short
  // of the name's end. The first filler byte, 0x5A, is the missing Z: the name still reads
  // FILE_ID.DIZ, but what follows is filler.
  std::string headerOnly = zip.substr(0, 40) + std::string(300, '\x5A');
  // The truncated archive must give nothing at all, not the part of the text that could still be
  // read.
  for (const std::string& bad : {truncated, headerOnly, std::string("plain text, no archive\r\n"), std::string()})
    EXPECT_EQ(Diz(bad), "(none)");
}

}  // namespace
}  // namespace mv::test
