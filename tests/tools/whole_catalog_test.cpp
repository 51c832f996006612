// Whole catalogs built from a small list of each kind, compared byte for byte with fixtures: the
// card file with its index area, both index files and skipped.txt. Card stamps depend on the
// clock and the open file, so each is taken from the built card file and written as the card's
// number ("#CARD001") in every file before comparing; the fixtures hold them that way.
// MV_WRITE_FIXTURES=1 writes the fixtures from the run instead (look at them before keeping them).
#include <cstdlib>
#include <cstring>

#include "tests/tools/catalog_tool_fixture.h"
#include "tools/mvbuild/builder.h"
#include "tools/mvconv/converter.h"

namespace mv::test {
namespace {

constexpr size_t kStampSize = 8;
const char* const kCatalogFiles[] = {"vol-idx.crd", "vol-idx.x01", "vol-idx.x02", "skipped.txt"};

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && at + i < s.size(); ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
  return v;
}

class WholeCatalogTest : public CatalogToolFixture {
 protected:
  // The built files with their stamps written as card numbers.
  std::vector<std::string> Normalized() {
    std::vector<std::string> files;
    for (const char* name : kCatalogFiles) files.push_back(Read(name));
    const std::string crd = files[0];
    const uint32_t indexOffset = Le32(crd, 4), cards = Le32(crd, 8);
    for (uint32_t i = 0; i < cards; ++i) {
      std::string stamp = crd.substr(indexOffset + 12 * i + 4, kStampSize);
      // A mark as long as a stamp; the fixtures hold fewer than 1000 cards.
      char mark[16];
      std::snprintf(mark, sizeof mark, "#CARD%03u", unsigned(i + 1) % 1000u);
      for (std::string& f : files)
        for (size_t at = f.find(stamp); stamp.size() == kStampSize && at != std::string::npos; at = f.find(stamp, at))
          f.replace(at, kStampSize, mark, kStampSize);
    }
    return files;
  }

  void ExpectFixtures(const std::string& kind) {
    fs::path fixtures = fs::path(MV_SOURCE_DIR) / "tests/tools/fixtures" / kind;
    std::vector<std::string> built = Normalized();
    const bool write = std::getenv("MV_WRITE_FIXTURES") != nullptr;
    if (write) fs::create_directories(fixtures);
    for (size_t i = 0; i < built.size(); ++i) {
      if (write) vpc::test::spill(fixtures / kCatalogFiles[i], built[i]);
      std::string expected = vpc::test::slurp(fixtures / kCatalogFiles[i]);
      EXPECT_EQ(built[i].size(), expected.size()) << kind << "/" << kCatalogFiles[i];
      EXPECT_TRUE(built[i] == expected) << kind << "/" << kCatalogFiles[i] << " differs";
    }
  }
};

TEST_F(WholeCatalogTest, FileListConvertedByMvconv) {
  Write("allfiles.txt",
        "Files of the Night Owl disc\r\n"
        "~! GAM GAMES\r\n"
        "PACMAN.ZIP     12345 01/02/93   Pac-Man for VGA, with sound\r\n"
        "DOOM12.ZIP   2336712 12-10-93   Doom, the shareware episode\r\n"
        "~! UTL UTIL\r\n"
        "PKZ204G.EXE   202574 02/01/93   PKZIP, PKUNZIP and the manual\r\n"
        "pacman.zip        99 01/02/93   the same name again\r\n"
        "~! TXT TEXTS\r\n"
        "README.TXT      4410 03/03/94   How this disc is laid out\r\n");
  CatalogTool tool(machine, *screen);
  ASSERT_TRUE(ConverterMain(tool).failure.empty());
  ExpectFixtures("mvconv");
}

TEST_F(WholeCatalogTest, VolumeListBuiltByMvbuild) {
  Write("lidx.def", "01 B000\r\n02 M000\r\n03 T000\r\n04 ZZZZ\r\n");
  std::string list = "Volume 1 of the Night Owl disc\r\n";
  for (const auto& l : {
           VolumeLine("ARJ241.EXE   288012", "04/21/93", "ARJ archiver, version 2.41", "UT"),
           VolumeLine("GAME1.ZIP     12345", "01-02-93", "A game of some sort", "GA"),
           VolumeLine("PKZ204G.EXE  202574", "02/01/93", "PKZIP, PKUNZIP and the manual", "UT"),
           VolumeLine("TETRIS.ZIP      999", "11/11/91", "Falling blocks", "G"),
           VolumeLine("game1.zip         1", "01-02-93", "the same name again", "GA"),
           std::string("WOLF3D.ZIP  1200000     05/05/92 Wolfenstein 3-D, first episode"),
       })
    list += l + "\r\n";
  Write("volindex.cat", list);
  CatalogTool tool(machine, *screen);
  ASSERT_TRUE(BuilderMain(tool).failure.empty());
  ExpectFixtures("mvbuild");
}

}  // namespace
}  // namespace mv::test
