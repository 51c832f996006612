// mvscan over a small disc: which files become cards and with what, the refusals with their
// reasons, the category screen, a second run that adds nothing, and the dry run.
#include <time.h>
#include <utime.h>

#include <cstdio>

#include "cards/dos_io.h"
#include "index/catalog_check.h"
#include "platform/screen/scan_codes.h"
#include "tests/disc_image_fixture.h"
#include "tests/tools/catalog_tool_fixture.h"
#include "tests/tools/mvscan/test_archives.h"
#include "tools/mvscan/scanner.h"

namespace mv::test {
namespace {

// 03/14/95 in local time, as DOS dates a host file.
time_t DiscDate() {
  // The struct starts zeroed, so fields not set below stay 0. tm_year counts from 1900 and tm_mon
  // from 0: 95 and 2 stand for March 1995.
  struct tm t {};
  t.tm_year = 95;
  t.tm_mon = 2;
  t.tm_mday = 14;
  // Noon keeps the day from changing if the local clock shifts by an hour; -1 below lets mktime
  // work out daylight saving by itself.
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return mktime(&t);
}

// Serves a host directory as drive D: to the scanner, while the catalog it makes lands in the base
// fixture's own directory. A test fills the disc first, then scans.
class ScannerTest : public CatalogToolFixture {
 protected:
  // The temporary directory exists before the body runs, so its path can go into the drive table.
  // The table is filled before StartPc, and tests that change a drive afterwards start the PC
  // again.
  ScannerTest() : disc("mvscan_disc") {
    moreDrives['D'] = vpc::DosDrive{disc.root.string(), true};
    StartPc();
  }

  // A file of the disc, with the disc's date.
  void OnDisc(const std::string& path, const std::string& bytes, uintmax_t size = 0) {
    fs::path p = disc.root / path;
    fs::create_directories(p.parent_path());
    vpc::test::spill(p, bytes);
    // Size 0 means the file keeps the length of its bytes. Any other size stretches or cuts it,
    // which gives a ten-million-byte file without building its contents in memory.
    if (size) fs::resize_file(p, size);
    // The date is set last, since writing and resizing both change the modification time that the
    // cards are expected to show.
    struct utimbuf when {DiscDate(), DiscDate()};
    utime(p.c_str(), &when);
  }

  // Each file stands for one case. Together they give 10 cards and 6 refusals, the numbers the
  // tests below rely on, so a file added here changes the expected cards, totals and printed
  // positions.
  void MakeDisc() {
    OnDisc("README.TXT", "read me\r\n");
    OnDisc("DESCRIPT.ION", "readme.txt Read me first\r\nGAMES Games for DOS\r\nGHOST.TXT not there\r\n");
    OnDisc("DEEP/LEVEL2/LEVEL3/ABC/OK.TXT", "fits");     // \DEEP\LEVEL2\LEVEL3\ABC: 23 characters
    OnDisc("DEEP/LEVEL2/LEVEL3/ABCD/NO.TXT", "too deep");  // 24
    // The list mixes forms: comment and ruler lines, a count in brackets, sizes and dates before
    // the text, a continuation after a bar, a lower-case name, a missing file and a name with no
    // text. "Uploaded by the sysop" must become neither a refusal nor part of another description.
    OnDisc("GAMES/FILES.BBS",
           "; The games of this disc\r\n"
           "==========================\r\n"
           "PACMAN.ZIP  [3] 12345 01-02-95 Pac-Man clone\r\n"
           "                | with sound\r\n"
           "tetris.zip  Falling blocks\r\n"
           "CHESS.ZIP   03-04-95  Chess for two\r\n"
           "MISSING.ZIP listed, not on the disc\r\n"
           "Uploaded by the sysop\r\n"
           "NODIZ.ZIP\r\n");
    // Described twice on purpose: the card must carry the text of FILES.BBS, not the one inside
    // the archive.
    OnDisc("GAMES/PACMAN.ZIP", MakeArchive("zip", {{"FILE_ID.DIZ", "FILES.BBS comes first"}, {"PAC.EXE", "x"}}));
    OnDisc("GAMES/TETRIS.ZIP", MakeArchive("zip", {{"TETRIS.EXE", "x"}}));
    OnDisc("GAMES/CHESS.ZIP", MakeArchive("zip", {{"CHESS.EXE", "x"}}));
    // A 7-Zip archive under a .ZIP name, so the format has to be told from the contents. The
    // colour sequences must vanish and the two lines join with single spaces, giving "Described
    // inside the archive".
    OnDisc("GAMES/DIZONLY.ZIP",
           MakeArchive("7zip", {{"file_id.diz", "\x1B[1;33mDescribed\x1B[0m inside\r\n  the archive\r\n"}}));
    OnDisc("GAMES/NODIZ.ZIP", MakeArchive("zip", {{"README.1ST", "no description in here"}}));
    std::string broken = MakeArchive("zip", {{"FILE_ID.DIZ", std::string(3000, 'b')}});
    // Only the first 60 bytes are kept, which loses the directory a zip has at its end. The file
    // must still get a card, with size 60 and no description, and must not stop the scan.
    OnDisc("GAMES/BROKEN.ZIP", broken.substr(0, 60));
    // A description file gets no card of its own and is not counted as a file read.
    OnDisc("GAMES/FILE_ID.DIZ", "a loose description file");
    // Eight digits, one byte more than the largest size accepted; EXACT.BIN below sits right on
    // the limit of 9999999 and gets a card.
    OnDisc("GAMES/HUGE.BIN", "", 10000000);
    OnDisc("GAMES/EXACT.BIN", "", 9999999);
    // The quoted name contains a space and must be read as one name; it is reported without its
    // quotes.
    OnDisc("UTILS/DESCRIPT.ION", "pkz204g.exe The archiver\r\n\"LONG NAME.TXT\" a long name\r\n");
    OnDisc("UTILS/PKZ204G.EXE", "MZ");
    OnDisc("UTILS/README.TXT", "the second README.TXT");
    // A directory without files must not take a category code.
    fs::create_directories(disc.root / "UTILS/EMPTY");
  }

  // As the launcher runs it, the disc read ahead beside the machine; `readAhead` false: through
  // DOS calls alone.
  launch::ToolResult Scan(scan::ScanOptions options = {}, bool readAhead = true) {
    // Each call makes a new tool on the same machine, so a later scan in a test finds the catalog
    // an earlier one left.
    CatalogTool tool(machine, *screen);
    if (readAhead) tool.dos = dos.get();
    return scan::ScannerMain(tool, options);
  }

  // The dry run's lines and the report.
  std::vector<std::string> DryRun(bool readAhead) {
    std::vector<std::string> printed;
    scan::ScanOptions options;
    options.dryRun = true;
    options.printed = &printed;
    launch::ToolResult r = Scan(options, readAhead);
    // The report goes in after the printed lines, so comparing two dry runs compares their totals
    // and description counts as well.
    printed.insert(printed.end(), r.report.begin(), r.report.end());
    return printed;
  }

  vpc::test::TempDir disc;
};

// Codes go only to directories that gave a card: \DEEP and \DEEP\LEVEL2 hold no files themselves,
// and the only file of ABCD is refused. The text beside \GAMES comes from the DESCRIPT.ION in the
// root.
const std::string kCategoryScreen =
    "\r\n  Categories\r\n"
    "   01   \\\r\n"
    "   02   \\DEEP\\LEVEL2\\LEVEL3\\ABC\r\n"
    "   03   \\GAMES                  Games for DOS\r\n"
    "   04   \\UTILS\r\n";

TEST_F(ScannerTest, EachFileACardWithTheFirstDescriptionFound) {
  MakeDisc();
  launch::ToolResult r = Scan();
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  EXPECT_FALSE(r.stopped);
  // Size and date are those of the file itself, not the 12345 and 01-02-95 that FILES.BBS gives
  // for PACMAN.ZIP. Archive sizes are asked of the host because they depend on what libarchive
  // writes. Cards from the root have an empty path field.
  EXPECT_EQ(Catalog(), (std::vector<Card>{
                           {"README.TXT", "9", "03/14/95", "Read me first", "01", ""},
                           {"OK.TXT", "4", "03/14/95", "", "02", "\\DEEP\\LEVEL2\\LEVEL3\\ABC"},
                           {"BROKEN.ZIP", "60", "03/14/95", "", "03", "\\GAMES"},
                           {"CHESS.ZIP", std::to_string(fs::file_size(disc.root / "GAMES/CHESS.ZIP")), "03/14/95",
                            "Chess for two", "03", "\\GAMES"},
                           {"DIZONLY.ZIP", std::to_string(fs::file_size(disc.root / "GAMES/DIZONLY.ZIP")),
                            "03/14/95", "Described inside the archive", "03", "\\GAMES"},
                           {"EXACT.BIN", "9999999", "03/14/95", "", "03", "\\GAMES"},
                           {"NODIZ.ZIP", std::to_string(fs::file_size(disc.root / "GAMES/NODIZ.ZIP")), "03/14/95",
                            "", "03", "\\GAMES"},
                           {"PACMAN.ZIP", std::to_string(fs::file_size(disc.root / "GAMES/PACMAN.ZIP")),
                            "03/14/95", "Pac-Man clone with sound", "03", "\\GAMES"},
                           {"TETRIS.ZIP", std::to_string(fs::file_size(disc.root / "GAMES/TETRIS.ZIP")),
                            "03/14/95", "Falling blocks", "03", "\\GAMES"},
                           {"PKZ204G.EXE", "2", "03/14/95", "The archiver", "04", "\\UTILS"},
                       }));
  // Refusals follow the walk through the directories. Within one directory the names listed but
  // missing come before the files refused: MISSING.ZIP before HUGE.BIN, LONG NAME.TXT before
  // README.TXT.
  EXPECT_EQ(Read("skipped.txt"),
            "\\GHOST.TXT: DESCRIPT.ION lists it, not on the disc\r\n"
            "\\DEEP\\LEVEL2\\LEVEL3\\ABCD\\NO.TXT: its directory is longer than 23 characters\r\n"
            "\\GAMES\\MISSING.ZIP: FILES.BBS lists it, not on the disc\r\n"
            "\\GAMES\\HUGE.BIN: 10000000 bytes, more than the size field holds\r\n"
            "\\UTILS\\LONG NAME.TXT: DESCRIPT.ION lists it, not on the disc\r\n"
            "\\UTILS\\README.TXT: README.TXT is already in the catalog\r\n");
  EXPECT_EQ(Read("category.txt"), kCategoryScreen);
  // 13 files are read: the 10 that became cards plus NO.TXT, HUGE.BIN and the second README.TXT.
  // The other 3 refusals are names from lists with no file behind them, so 13 and 10 + 6 differ by
  // 3.
  EXPECT_EQ(r.totals.linesRead, 13u);
  EXPECT_EQ(r.totals.cardsAdded, 10u);
  EXPECT_EQ(r.totals.skipped, 6u);
  EXPECT_EQ(r.report, (std::vector<std::string>{
                          "refused: 1 already in the catalog, 1 larger than 9999999 bytes, 1 in a directory longer "
                          "than 23 characters, 3 listed but not on the disc",
                          "descriptions: 3 from FILES.BBS, 2 from DESCRIPT.ION, 1 from the archives' FILE_ID.DIZ, 5 without",
                          "category.txt written (4 categories)",
                      }));

  // Reads the closed catalog back through DOS calls and checks the index files against the cards,
  // which the card list above cannot show.
  DosIo io(machine);
  CatalogCheck check = CheckCatalog(io, "VOL-IDX.CRD", "VOL-IDX.XDF", CardLayout::Build(kMasterCard));
  EXPECT_TRUE(check.ok()) << DescribeCatalogCheck(check, "VOL-IDX.CRD");
}

// No file is new the second time, yet the category screen still lists all four directories, so
// their codes have to come from the catalog and not from cards just added.
TEST_F(ScannerTest, ASecondRunAddsNothingAndKeepsTheCodes) {
  MakeDisc();
  Scan();
  const std::vector<Card> first = Catalog();
  StartPc();
  launch::ToolResult r = Scan();
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  EXPECT_EQ(r.totals.cardsAdded, 0u);
  EXPECT_EQ(Catalog(), first);
  EXPECT_EQ(Read("category.txt"), kCategoryScreen) << "the sysop's screen is left alone";
  EXPECT_EQ(Read("category.new"), kCategoryScreen) << "the same directories keep their codes";
  EXPECT_EQ(r.report.back(), "category.txt is there already: the category screen went to category.new (4 categories)");
}

TEST_F(ScannerTest, AnImageOfTheDiscGivesTheSameCatalog) {
  MakeDisc();
  Scan();
  const std::vector<Card> fromDirectory = Catalog();
  const std::string skipped = Read("skipped.txt"), screen = Read("category.txt");
  // Without this the image would meet the first run's cards, refuse its files as duplicates and
  // write category.new, so the comparison would prove nothing.
  for (const char* name : {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02", "skipped.txt", "category.txt"})
    fs::remove(dir / name);
  vpc::test::TempDir images("mvscan_image");
  const fs::path image = images.root / "disc.iso";
  ASSERT_TRUE(vpc::test::makeDiscImage(disc.root, image));
  moreDrives['D'] = vpc::DosDrive{image.string(), true};
  StartPc();
  launch::ToolResult r = Scan();
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  EXPECT_EQ(Catalog(), fromDirectory);
  EXPECT_EQ(Read("skipped.txt"), skipped);
  EXPECT_EQ(Read("category.txt"), screen);
}

// \A has code 01 from the first run and is then gone from the disc. \B must get 02, not 01 again,
// and the new screen shows \B alone. ONE.TXT is refused although its directory differs, since a
// name may stand in the catalog once.
TEST_F(ScannerTest, NewCodesPassOverThoseTheCatalogHas) {
  OnDisc("A/ONE.TXT", "1");
  Scan();
  fs::remove_all(disc.root / "A");
  OnDisc("B/TWO.TXT", "2");
  OnDisc("B/ONE.TXT", "a name the catalog has");
  StartPc();
  Scan();
  EXPECT_EQ(Catalog(), (std::vector<Card>{{"ONE.TXT", "1", "03/14/95", "", "01", "\\A"},
                                          {"TWO.TXT", "1", "03/14/95", "", "02", "\\B"}}));
  EXPECT_EQ(Read("category.new"), "\r\n  Categories\r\n   02   \\B\r\n");
}

TEST_F(ScannerTest, DryRunWritesNothingAndListsTheCards) {
  MakeDisc();
  std::vector<std::string> printed;
  scan::ScanOptions options;
  options.dryRun = true;
  options.printed = &printed;
  launch::ToolResult r = Scan(options);
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  for (const char* name : {"vol-idx.crd", "vol-idx.x01", "skipped.txt", "category.txt"}) EXPECT_FALSE(Exists(name)) << name;
  // One line for each card, refusal and category; the report stays in the result. The first 16
  // lines are cards and refusals in the order met, so the categories start at index 16 and \GAMES,
  // the third, is at 18.
  ASSERT_EQ(printed.size(), 10u + 6u + 4u);
  EXPECT_EQ(printed[0], "refused: \\GHOST.TXT: DESCRIPT.ION lists it, not on the disc");
  EXPECT_EQ(printed[1], "README.TXT         9 03/14/95 01  \\                       Read me first");
  EXPECT_EQ(printed[15], "refused: \\UTILS\\README.TXT: README.TXT is already in the catalog");
  EXPECT_EQ(printed[18], "category: 03 \\GAMES Games for DOS");
}

TEST_F(ScannerTest, ReadingAheadMakesWhatDosCallsMake) {
  // The basic disc stays in, so the special cases above are compared both ways too.
  MakeDisc();
  // Directories of many archives, some described by their FILES.BBS, some from inside, one
  // damaged; a subdirectory between them; lists and names in mixed letter case.
  for (int d = 0; d < 3; ++d) {
    std::string bbs;
    const std::string dirName = "MANY" + std::to_string(d);
    for (int i = 0; i < 45; ++i) {
      char name[32];
      // The directory number is part of the name, as in A01007.ZIP, so no archive is refused as a
      // duplicate of one in another directory.
      std::snprintf(name, sizeof name, "A%02d%03d.ZIP", d, i);
      if (i % 3 == 0) bbs += std::string(name) + "  listed " + std::to_string(i) + "\r\n";
      std::string zip = MakeArchive("zip", {{"FILE_ID.DIZ", "inside " + std::to_string(i)}, {"X.EXE", "x"}});
      // Even numbers get a small first letter, to mix the case. Number 7 is cut to 40 bytes, and
      // as 7 is not a multiple of 3 the list does not describe it, so the scanner has to look into
      // the damaged archive.
      OnDisc(dirName + "/" + (i % 2 ? name : "a" + std::string(name + 1)), i == 7 ? zip.substr(0, 40) : zip);
    }
    OnDisc(dirName + "/files.bbs", bbs + "GONE.ZIP not here\r\n");
    OnDisc(dirName + "/SUB/INNER.TXT", "inner");
  }
  uint64_t calls = machine.stats().deliveryPoints;
  // Dry runs leave no catalog behind, so both ways start from the same state on the same machine.
  const std::vector<std::string> throughDos = DryRun(false);
  const uint64_t dosCalls = machine.stats().deliveryPoints - calls;
  // Guards the comparison: two runs that failed early could print equal but nearly empty lists.
  ASSERT_GT(throughDos.size(), 150u);
  calls = machine.stats().deliveryPoints;
  EXPECT_EQ(DryRun(true), throughDos);
  // The counter only grows, so differences are compared. Reading ahead must take less than a
  // quarter of the delivery points, which fails if the scanner quietly falls back to DOS calls.
  EXPECT_LT(machine.stats().deliveryPoints - calls, dosCalls / 4) << "the disc was read beside the machine";

  vpc::test::TempDir images("mvscan_image");
  const fs::path image = images.root / "disc.iso";
  ASSERT_TRUE(vpc::test::makeDiscImage(disc.root, image));
  moreDrives['D'] = vpc::DosDrive{image.string(), true};
  StartPc();
  const std::vector<std::string> imageThroughDos = DryRun(false);
  EXPECT_EQ(imageThroughDos, throughDos);
  EXPECT_EQ(DryRun(true), imageThroughDos);
}

TEST_F(ScannerTest, TheDriveFromMarvothCfgOrTheOption) {
  OnDisc("F.TXT", "f");
  moreDrives['E'] = moreDrives['D'];
  // The disc is now reachable as E: only, so the first scan, which looks for D:, has to fail
  // before it makes any file.
  moreDrives.erase('D');
  StartPc();
  launch::ToolResult r = Scan();
  EXPECT_EQ(r.failure, "cannot read the CD drive D: (DOS error 3): map it with --drive=D:DIR or a disc image, or name "
                       "another with --cd");
  EXPECT_FALSE(Exists("vol-idx.crd")) << "nothing is made for a drive that is not there";
  EXPECT_FALSE(Exists("skipped.txt"));

  // The drive letter is the first line and may be lower case. The PC is not started again here, so
  // the file has to be read at each run.
  Write("marvoth.cfg", "e\r\nC:\\DOOR\\\r\n");
  r = Scan();
  EXPECT_TRUE(r.failure.empty()) << r.failure;
  EXPECT_EQ(r.inputName, "E:");
  EXPECT_EQ(FileNames(), std::vector<std::string>{"F.TXT"});

  Write("marvoth.cfg", "D\r\n");
  scan::ScanOptions options;
  // The file now names D:, which is not mapped; the scan can reach the disc only if the option
  // wins over the file.
  options.cdDrive = 'E';
  StartPc();
  r = Scan(options);
  EXPECT_EQ(r.inputName, "E:");
}

TEST_F(ScannerTest, EscapeStopsAfterTheCurrentFile) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) OnDisc(std::string("X/") + name, name);
  OnDisc("Y/D.TXT", "d");
  LineHook hook;
  hook.each = [&](const launch::ToolCounts& c) {
    // Escape is pressed while the count stands at the first file, and the file after it is still
    // finished: A and B become cards, C and D do not.
    if (c.linesRead == 1) keys->pushKey(vpc::kKeyEscape);
  };
  // Built by hand because Scan passes no hook.
  CatalogTool tool(machine, *screen, &hook);
  tool.dos = dos.get();
  launch::ToolResult r = scan::ScannerMain(tool, {});
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  // A stopped scan still writes its category screen, with the directories reached so far.
  EXPECT_EQ(Read("category.txt"), "\r\n  Categories\r\n   01   \\X\r\n");
}

}  // namespace
}  // namespace mv::test
